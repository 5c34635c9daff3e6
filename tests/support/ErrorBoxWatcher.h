#pragma once

// Watches for the application's error report and answers it like an operator: records the
// box's title, icon and text, then presses OK. The real box is shown; nothing is stubbed.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

class ErrorBoxWatcher : public QObject
{
public:
    struct Report
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        Qt::TextFormat format; // how the text is rendered: markup or as it is
        QString informativeText; // below the text: what it means, the way out
    };

    ErrorBoxWatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start(10);
    }

    QList<Report> reports;

    QStringList texts() const
    {
        QStringList out;
        for (const Report &r : reports)
            out << r.text;
        return out;
    }

private:
    void answer()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible() || box->property("answered").toBool())
                continue;
            box->setProperty("answered", true);
            reports.append({box->windowTitle(), box->text(), box->icon(), box->textFormat(), box->informativeText()});
            box->button(QMessageBox::Ok)->click();
        }
    }

    QTimer m_timer;
};

// A test main with the panel's own application object, so errors escaping handlers reach the
// error report exactly as in the program.
#define QUARVEL_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char *argv[])                                                                \
    {                                                                                               \
        TQuarvelApplication app(argc, argv);                                                        \
        TestClass tc;                                                                               \
        return QTest::qExec(&tc, argc, argv);                                                       \
    }
