// The status bar's parts: a long text shortened in the middle to fit, the part that matters
// kept whole, and the whole text as a plain tooltip.

#include "ErrorBoxWatcher.h"
#include "main/status/ErrorReport.h"
#include "main/status/TStatusLabel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>

// Checks how a status bar label shows a text that is too long for it or that looks like markup.
// One table drives a label of a given width and measures the shown text in the label's own font.
// The other puts a label in a real window, sends it a tooltip event and reads back the tip that Qt
// puts up. The data methods fill the rows, and the slot of the matching name runs once per row
// with a fresh label.
class TestStatusLabel : public QObject
{
    Q_OBJECT

private slots:
    void statusTextElided_data();
    void statusTextElided();
    void statusToolTipPlain_data();
    void statusToolTipPlain();
};

void TestStatusLabel::statusTextElided_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("kept"); // what must still show, whole
    // 5 + 76 * 5 + 8 = 393 characters, and 437 with the words around it: at 500 pixels that leaves
    // little over one pixel a character, so the text has to be shortened.
    const QString path = QStringLiteral("/very") + QStringLiteral("/long").repeated(76) + QStringLiteral("/log.csv");
    const QString failure = QStringLiteral("Log not written: ") + path + QStringLiteral(": No such file or directory");
    QTest::newRow("fits: shown as it is") << "com1 · closed" << "" << 400 << "com1 · closed";
    // This row and the next give the same input; each names one end of the message that has to
    // survive the cut.
    QTest::newRow("long path: the reason shows") << failure << path << 500 << ": No such file or directory";
    QTest::newRow("long path: the start shows") << failure << path << 500 << "Log not written: /very/";
    QTest::newRow("narrow: the whole text elided") << failure << path << 120 << "";
    QTest::newRow("part not in the text") << failure << "elsewhere" << 500 << "";
}

void TestStatusLabel::statusTextElided()
{
    QFETCH(QString, text);
    QFETCH(QString, part);
    QFETCH(int, width);
    QFETCH(QString, kept);
    TStatusLabel label;
    label.resize(width + 2 * label.margin(), 20);
    label.setText(text, part);
    const QString shown = label.shownText();
    QVERIFY2(label.fontMetrics().horizontalAdvance(shown) <= label.contentsRect().width(), qPrintable(shown));
    QVERIFY2(shown.contains(kept), qPrintable(shown));
    // Holds in both directions: a text that fits must not be shortened, and one that does not fit
    // must be.
    QCOMPARE(shown == text, label.fontMetrics().horizontalAdvance(text) <= label.contentsRect().width());
    if (shown != text)
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    // Shortening touches only what is shown; the label still hands out the whole text.
    QCOMPARE(label.text(), text);
    QCOMPARE(label.toolTip(), text);
    QCOMPARE(label.textFormat(), Qt::PlainText);
}

void TestStatusLabel::statusToolTipPlain_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("file name with an underline tag") << "Log not written: /data/<u>run</u>.csv: Permission denied";
    QTest::newRow("port name with an open tag") << "ttyH2<u>y · closed";
    QTest::newRow("bold tag first") << "<b>bold</b> text";
    QTest::newRow("a whole document") << "<html><body><h1>big</h1></body></html>";
    QTest::newRow("an entity stays as written") << "a &amp; b < c";
    QTest::newRow("runs of spaces kept") << "<i>x</i>   y";
    QTest::newRow("plain text") << "com1 · 9600 8N1 · open";
}

void TestStatusLabel::statusToolTipPlain()
{
    QFETCH(QString, text);
    QWidget window;
    auto *label = new TStatusLabel(&window);
    label->setGeometry(0, 0, 300, 20);
    window.resize(300, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    label->setText(text);

    // Hovering asks the label for its tooltip; the tip shown is a label of Qt's own.
    const QPoint at(10, 10);
    // Sent straight to the label, so the test needs neither a real mouse nor the hover delay.
    QHelpEvent hover(QEvent::ToolTip, at, label->mapToGlobal(at));
    QCoreApplication::sendEvent(label, &hover);
    QLabel *tip = nullptr;
    QTRY_VERIFY([&] {
        // The tip's class is private to Qt, so it is found by class name among the top-level
        // windows; the search repeats until one is visible.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = qobject_cast<QLabel *>(w);
        return tip != nullptr;
    }());
    QVERIFY(QToolTip::isVisible());
    // What the tip's label renders: markup is read as markup exactly when Qt takes it for
    // rich text, and then only its characters show, with nothing underlined or bold.
    if (tip->textFormat() == Qt::RichText
        || (tip->textFormat() == Qt::AutoText && Qt::mightBeRichText(tip->text()))) {
        QTextDocument shown;
        shown.setHtml(tip->text());
        // Compares after rendering, so an entity or a run of spaces that the markup reader would
        // have changed shows up here.
        QCOMPARE(shown.toPlainText(), text);
        for (QTextBlock block = shown.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                QVERIFY(!format.fontUnderline());
                QVERIFY(!format.fontItalic());
                QVERIFY(format.fontWeight() <= QFont::Normal);
                // A size of 0 means the fragment sets none of its own.
                QVERIFY(format.fontPointSize() == 0 || format.fontPointSize() == shown.defaultFont().pointSizeF());
            }
    } else {
        QCOMPARE(tip->text(), text);
    }
    // The tip belongs to the whole program, not to this label, and the next row searches for a
    // visible one.
    QToolTip::hideText();
}

QUARVEL_TEST_MAIN(TestStatusLabel)
#include "tst_statuslabel.moc"
