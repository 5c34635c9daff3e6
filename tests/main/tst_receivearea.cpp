// The receive area as the operator reads it: the view stays where it was scrolled to while
// lines arrive, also while the oldest lines are cut at the limit, with a mark that new lines
// came below; and the arrival times its context menu shows beside the lines.

#include "main/Main.h"
#include "main/receive/ReceiveView.h"
#include "PanelFixture.h"
#include "Records.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTime>
#include <QTimer>
#include <QToolButton>

using Fixture = PanelFixture;

namespace {

QByteArray numbered(int from, int to)
{
    return numberedRecords(from, to, "line %1");
}

ReceiveView *view(const Fixture &f)
{
    return static_cast<ReceiveView *>(f.form->mmInput);
}

// The line at the top of the view, as the operator sees it.
QString topLine(const Fixture &f)
{
    QPlainTextEdit *edit = f.form->mmInput;
    return edit->cursorForPosition(QPoint(4, 4)).block().text();
}

QString lastLine(const Fixture &f)
{
    return f.form->mmInput->document()->lastBlock().text();
}

bool atBottom(const Fixture &f)
{
    const QScrollBar *bar = f.form->mmInput->verticalScrollBar();
    return bar->value() == bar->maximum();
}

// Opens the receive area's context menu with the right mouse button and clicks the item named
// `text`, as the operator does.
void clickInContextMenu(QWidget *area, const QString &text)
{
    bool clicked = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || clicked)
            return;
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                clicked = true;
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        menu->close(); // not there: the test fails below
    });
    driver.start(10);
    // Through the window, as the window system delivers it: the window makes the context menu
    // event of the right button.
    QWidget *window = area->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, area->mapTo(window, QPoint(40, 20)));
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY2(clicked, qPrintable(text + QLatin1String(" not in the context menu")));
}

// Milliseconds since midnight, waiting until the clock has moved on from `after`.
int clockAfter(int after)
{
    int now = QTime::currentTime().msecsSinceStartOfDay();
    while (now <= after)
        now = QTime::currentTime().msecsSinceStartOfDay();
    return now;
}

} // namespace

class TestReceiveArea : public QObject
{
    Q_OBJECT

private slots:
    void followsAtBottom();
    void staysWhereScrolledBack();
    void staysWhileOldestCut_data();
    void staysWhileOldestCut();
    void linesInViewCutAway();
    void receiveTimes();
    void timesKeptAcrossTheCut_data();
    void timesKeptAcrossTheCut();
};

void TestReceiveArea::followsAtBottom()
{
    Fixture f;
    f.openLink();
    QVERIFY(f.pty.write(numbered(0, 100)));
    QTRY_COMPARE(lastLine(f), QStringLiteral("line 99"));
    QVERIFY(atBottom(f));
    QVERIFY(f.form->mmInput->verticalScrollBar()->maximum() > 0);
    QVERIFY(f.pty.write(numbered(100, 150)));
    QTRY_COMPARE(lastLine(f), QStringLiteral("line 149"));
    QVERIFY(atBottom(f));
    QVERIFY(!view(f)->newLinesMark()->isVisible());
}

void TestReceiveArea::staysWhereScrolledBack()
{
    Fixture f;
    f.openLink();
    QVERIFY(f.pty.write(numbered(0, 100)));
    QTRY_COMPARE(lastLine(f), QStringLiteral("line 99"));
    // Back to the top with the keys, and two lines selected to copy.
    QPlainTextEdit *edit = f.form->mmInput;
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(topLine(f), QStringLiteral("line 0"));
    const QString selected = edit->textCursor().selectedText();
    QVERIFY(!selected.isEmpty());

    QVERIFY(f.pty.write(numbered(100, 150)));
    QTRY_COMPARE(lastLine(f), QStringLiteral("line 149"));
    QCOMPARE(topLine(f), QStringLiteral("line 0"));
    QCOMPARE(edit->textCursor().selectedText(), selected);
    QToolButton *mark = view(f)->newLinesMark();
    QVERIFY(mark->isVisible());

    // Another batch later: still in place, still marked.
    QVERIFY(f.pty.write(numbered(150, 160)));
    QTRY_COMPARE(lastLine(f), QStringLiteral("line 159"));
    QCOMPARE(topLine(f), QStringLiteral("line 0"));

    // The mark goes to the newest line, and from there the view follows again.
    QTest::mouseClick(mark, Qt::LeftButton);
    QVERIFY(atBottom(f));
    QVERIFY2(!mark->isVisible(), qPrintable(QStringLiteral("%1 %2").arg(edit->verticalScrollBar()->value()).arg(edit->verticalScrollBar()->maximum())));
    QVERIFY(f.pty.write(numbered(160, 170)));
    QTRY_COMPARE(lastLine(f), QStringLiteral("line 169"));
    QVERIFY(atBottom(f));
    QVERIFY(!mark->isVisible());

    // The same with the keys: back up, marked, and Ctrl+End down again.
    QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
    QVERIFY(f.pty.write(numbered(170, 180)));
    QTRY_VERIFY(mark->isVisible());
    QCOMPARE(topLine(f), QStringLiteral("line 0"));
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(atBottom(f));
    QVERIFY(!mark->isVisible());
}

void TestReceiveArea::staysWhileOldestCut_data()
{
    QTest::addColumn<int>("batch"); // lines a read brings
    QTest::addColumn<int>("batches");
    QTest::newRow("a flood") << 200 << 3;
    QTest::newRow("a line at a time") << 1 << 5;
}

void TestReceiveArea::staysWhileOldestCut()
{
    QFETCH(int, batch);
    QFETCH(int, batches);
    Fixture f;
    f.openLink();
    QVERIFY(f.pty.write(numbered(0, 10000)));
    QTRY_VERIFY_WITH_TIMEOUT(lastLine(f) == QStringLiteral("line 9999"), 20000);
    QPlainTextEdit *edit = f.form->mmInput;
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(edit, Qt::Key_PageUp);
    const QString reading = topLine(f);
    QVERIFY2(reading.startsWith(QStringLiteral("line 99")), qPrintable(reading));

    // Each new line pushes the oldest out; the lines in view stay in view.
    for (int from = 10000; from < 10000 + batch * batches; from += batch) {
        QVERIFY(f.pty.write(numbered(from, from + batch)));
        QTRY_VERIFY_WITH_TIMEOUT(lastLine(f) == QStringLiteral("line %1").arg(from + batch - 1), 20000);
        QCOMPARE(edit->blockCount(), 10000);
        QCOMPARE(topLine(f), reading);
    }
    QVERIFY(view(f)->newLinesMark()->isVisible());
}

void TestReceiveArea::linesInViewCutAway()
{
    Fixture f;
    f.openLink();
    QVERIFY(f.pty.write(numbered(0, 200)));
    QTRY_COMPARE(lastLine(f), QStringLiteral("line 199"));
    QPlainTextEdit *edit = f.form->mmInput;
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
    // So many lines that those in view are cut: the view shows the oldest line still there.
    QVERIFY(f.pty.write(numbered(200, 10150)));
    QTRY_VERIFY_WITH_TIMEOUT(lastLine(f) == QStringLiteral("line 10149"), 20000);
    QCOMPARE(edit->blockCount(), 10000);
    QCOMPARE(topLine(f), QStringLiteral("line 150"));
    QVERIFY(view(f)->newLinesMark()->isVisible());
}

void TestReceiveArea::receiveTimes()
{
    Fixture f;
    f.openLink();
    f.logTo(f.logPath());
    const int before = QTime::currentTime().msecsSinceStartOfDay();
    QVERIFY(f.pty.write(numbered(0, 3)));
    QTRY_COMPARE(lastLine(f), QStringLiteral("line 2"));
    const int firstShown = clockAfter(QTime::currentTime().msecsSinceStartOfDay());
    QVERIFY(f.pty.write(numbered(3, 5)));
    QTRY_COMPARE(lastLine(f), QStringLiteral("line 4"));
    const int after = QTime::currentTime().msecsSinceStartOfDay();
    const QString text = f.form->mmInput->toPlainText();

    ReceiveView *area = view(f);
    QVERIFY(!area->showsTimes()); // off at start
    QCOMPARE(area->shownTimes(), QStringList());
    clickInContextMenu(area->viewport(), QString::fromUtf8(ReceiveView::ShowTimesText));
    QVERIFY(area->showsTimes());
    // Each line its own batch's time, those received before the times were shown too.
    const QStringList times = area->shownTimes();
    QCOMPARE(times.size(), 5);
    const QRegularExpression format(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    QList<int> ms;
    for (const QString &time : times) {
        QVERIFY2(format.match(time).hasMatch(), qPrintable(time));
        ms << QTime::fromString(time, QStringLiteral("HH:mm:ss.zzz")).msecsSinceStartOfDay();
    }
    for (int i = 0; i < 3; ++i)
        QVERIFY(ms[i] >= before && ms[i] < firstShown);
    for (int i = 3; i < 5; ++i)
        QVERIFY(ms[i] >= firstShown && ms[i] <= after);
    // Beside the text, not in it; the log holds the device's records as they came.
    QCOMPARE(f.form->mmInput->toPlainText(), text);
    QTRY_COMPARE(f.logBytes(), numbered(0, 5));
    QVERIFY(!area->newLinesMark()->isVisible());

    clickInContextMenu(area->viewport(), QString::fromUtf8(ReceiveView::ShowTimesText));
    QVERIFY(!area->showsTimes());
    QCOMPARE(area->shownTimes(), QStringList());
    QCOMPARE(f.form->mmInput->toPlainText(), text);
}

void TestReceiveArea::timesKeptAcrossTheCut_data()
{
    QTest::addColumn<int>("batch"); // lines the read after the area is full brings
    QTest::newRow("several lines") << 5;
    QTest::newRow("one line") << 1;
}

void TestReceiveArea::timesKeptAcrossTheCut()
{
    QFETCH(int, batch);
    Fixture f;
    f.openLink();
    const int firstFrom = QTime::currentTime().msecsSinceStartOfDay();
    QVERIFY(f.pty.write(numbered(0, 5)));
    QTRY_COMPARE(lastLine(f), QStringLiteral("line 4"));
    const int secondFrom = clockAfter(QTime::currentTime().msecsSinceStartOfDay());
    QVERIFY(f.pty.write(numbered(5, 10000)));
    QTRY_VERIFY_WITH_TIMEOUT(lastLine(f) == QStringLiteral("line 9999"), 20000);
    const int secondTo = QTime::currentTime().msecsSinceStartOfDay();
    // Lines of the first batch are cut: the first line kept is the second batch's, or the
    // first batch's next one, with its own time.
    QVERIFY(f.pty.write(numbered(10000, 10000 + batch)));
    QTRY_COMPARE(lastLine(f), QStringLiteral("line %1").arg(10000 + batch - 1));
    const QTextBlock first = f.form->mmInput->document()->firstBlock();
    QCOMPARE(f.form->mmInput->document()->blockCount(), 10000);
    QCOMPARE(first.text(), QStringLiteral("line %1").arg(batch));
    if (batch < 5) {
        QVERIFY2(first.userState() >= firstFrom && first.userState() < secondFrom,
                 qPrintable(QStringLiteral("%1 not in %2..%3").arg(first.userState()).arg(firstFrom).arg(secondFrom)));
        return;
    }
    QVERIFY2(first.userState() >= secondFrom && first.userState() <= secondTo,
             qPrintable(QStringLiteral("%1 not in %2..%3").arg(first.userState()).arg(secondFrom).arg(secondTo)));
}

QTEST_MAIN(TestReceiveArea)
#include "tst_receivearea.moc"
