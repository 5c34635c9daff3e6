#pragma once

// Answers the log file dialog like an operator: the real dialog is shown, found and answered.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

// Notes what the dialog proposes, then does `act` (cancels when there is none).
class DialogDriver : public QObject
{
public:
    struct Seen
    {
        QString title;
        QStringList filters;
        QString selectedFilter;
        QString proposed;
        QString folder; // where it opened
    };
    std::function<void(QFileDialog *)> act;
    QList<Seen> seen;

    DialogDriver()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
                    continue;
                dialog->setProperty("answered", true);
                auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                seen.append({dialog->windowTitle(), dialog->nameFilters(), dialog->selectedNameFilter(),
                             nameEdit ? nameEdit->text() : QString(), dialog->directory().path()});
                if (act)
                    act(dialog);
                else
                    dialog->reject();
            }
        });
        m_timer.start(10);
    }

    // Types a name into the dialog and saves, as with the keyboard.
    static void typeAndSave(QFileDialog *dialog, const QString &name, const QString &filter = QString())
    {
        if (!filter.isEmpty())
            dialog->selectNameFilter(filter);
        auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        nameEdit->setText(name);
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        buttons->button(QDialogButtonBox::Save)->click();
    }

private:
    QTimer m_timer;
};
