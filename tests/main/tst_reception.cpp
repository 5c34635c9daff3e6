#include "ErrorBoxWatcher.h"
#include "main/lamps/TShape.h"
#include "main/Main.h"
#include "main/receive/Reception.h"
#include "main/status/ErrorReport.h"
#include "main/status/LinkNotice.h"
#include "PanelFixture.h"
#include "serial/LinkKeeper.h"
#include "serial/TComPort.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

using Fixture = PanelFixture;

namespace {

// The colour a lamp had when it was last painted: what the operator sees, as opposed to the
// colour it holds.
class PaintedColour : public QObject
{
public:
    explicit PaintedColour(TShape *lamp) : m_lamp(lamp) { lamp->installEventFilter(this); }
    QColor colour() const { return m_painted; }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_lamp && event->type() == QEvent::Paint) {
            m_painted = m_lamp->brushColor();
            ++m_paints;
        }
        return false;
    }

private:
    TShape *m_lamp;
    QColor m_painted;
    int m_paints = 0;
};

// Runs the event loop with its timers held back, until done() or a generous bound: what is
// drawn here is drawn at once, not by a timer set for later.
template <typename Done>
bool untilWithoutTimers(Done done)
{
    QElapsedTimer bound;
    bound.start();
    while (!done()) {
        if (bound.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    }
    return true;
}

// led1..led4 as painted: "1" where the lamp's centre shows its on colour, "0" for white.
QString paintedLamps(const TQuarvel &form)
{
    QString out;
    const auto state = [&out](TShape *lamp, const QColor &on) {
        const QImage image = lamp->grab().toImage();
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        out += QLatin1Char(centre == on ? '1' : centre == LampColour::Off ? '0' : '?');
    };
    state(form.led1, LampColour::Alarm);
    state(form.led2, LampColour::On);
    state(form.led3, LampColour::On);
    state(form.led4, LampColour::On);
    return out;
}

} // namespace

class TestReception : public QObject
{
    Q_OBJECT

private slots:
    void take_data();
    void take();
    void chunks_data();
    void chunks();
    void hangUpReportedAndRecovered();
    void megabyteWithoutLineEnd();
    void receiveAreaKeepsNewestLines();
    void lampDrawnAtOnceOnIdleLine();
    void lampsRightAfterFlood();
    void lampsOnlyFromWholeLines_data();
    void lampsOnlyFromWholeLines();
    void onlyTheChangedLampRepainted();
    void fullAreaReplacedByNewestLines();
};

void TestReception::take_data()
{
    // Chunks as the link reads them; after each, the texts completed (joined by "|"; a text cut
    // before its LF ends in "+") and the lamps it gives ("-": nothing to show).
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("lamps");
    QTest::addColumn<QByteArray>("pending"); // strRxBuffer at the end

    const QByteArray longTail = QByteArray(LineFormat::MaxPending, 'x');
    QTest::newRow("a record in one chunk") << QList<QByteArray>{"A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;\r\n"}
                                           << QStringList{"A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;\r"} << QStringList{"1111"}
                                           << QByteArray();
    QTest::newRow("a record over two chunks: the lamps once it is whole")
        << QList<QByteArray>{"A;1;", "0;\r\nB;"} << QStringList{"", "A;1;0;\r"} << QStringList{"-", "0100"}
        << QByteArray("B;");
    QTest::newRow("plain text leaves the lamps") << QList<QByteArray>{"OK\r\n"} << QStringList{"OK\r"}
                                                 << QStringList{"-"} << QByteArray();
    QTest::newRow("a line longer than is kept pending is read whole")
        << QList<QByteArray>{"A;0;" + longTail, ";1;\r\n"}
        << QStringList{"A;0;" + QString(longTail.left(LineFormat::MaxPending - 4)) + "+", "xxxx;1;\r"}
        << QStringList{"-", "0000"} << QByteArray();
}

void TestReception::take()
{
    QFETCH(QList<QByteArray>, chunks);
    Reception reception;
    QStringList texts, lamps;
    for (const QByteArray &chunk : chunks) {
        const Reception::Batch batch = reception.take(chunk);
        QStringList shown;
        for (const LineFormat::RxText &text : batch.texts)
            shown << QString::fromLatin1(text.text) + (text.endedByLf ? "" : "+");
        texts << shown.join(QLatin1Char('|'));
        lamps << (batch.lamps ? QStringLiteral("%1%2%3%4")
                                    .arg(int(batch.lamps->alarm))
                                    .arg(int(batch.lamps->inMotion))
                                    .arg(int(batch.lamps->ready))
                                    .arg(int(batch.lamps->programActive))
                              : QStringLiteral("-"));
    }
    QTEST(texts, "texts");
    QTEST(lamps, "lamps");
    QTEST(reception.strRxBuffer, "pending");
}

void TestReception::chunks_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("shown");   // receive area
    QTest::addColumn<QByteArray>("log");  // log file
    QTest::addColumn<QString>("lamps");   // led1..led4: 1 on, 0 white

    const QByteArray rec("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;\r\n");
    QTest::newRow("record in one chunk") << QList<QByteArray>{rec} << QStringLiteral("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;")
                                         << QByteArray("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;\r\n") << "1111";
    QTest::newRow("record split after A;1;0;") << QList<QByteArray>{rec.left(6), rec.mid(6)}
                                                << QStringLiteral("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;")
                                                << QByteArray("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;\r\n") << "1111";
    QTest::newRow("no ; after field 15") << QList<QByteArray>{"A;1;0;0;0;0;0;1;0;0;1;0;0;0;1\r\n"}
                                         << QStringLiteral("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1")
                                         << QByteArray("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1\r\n") << "1101";
    QTest::newRow("leading space dropped") << QList<QByteArray>{"A; 1;\r\n"} << QStringLiteral("A; 1;")
                                           << QByteArray("A; 1;\r\n") << "0100";
    QTest::newRow("trailing space is off") << QList<QByteArray>{"A;1 ;\r\n"} << QStringLiteral("A;1 ;")
                                           << QByteArray("A;1 ;\r\n") << "0000";
    QTest::newRow("text without ; leaves lamps") << QList<QByteArray>{rec, "OK\r\n"}
                                                 << QStringLiteral("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;\nOK")
                                                 << QByteArray("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;\r\nOK\r\n")
                                                 << "1111";
    QTest::newRow("lone LF, empty buffer") << QList<QByteArray>{"\n"} << QString() << QByteArray("\r\n") << "0000";
    QTest::newRow("lone LF completes pending") << QList<QByteArray>{"abc", "\n"} << QStringLiteral("abc")
                                               << QByteArray("abc\r\n") << "0000";
    QTest::newRow("two records in one chunk, newest wins")
        << QList<QByteArray>{"A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;\r\nB;0;0;0;0;0;0;0;0;0;0;0;0;0;1;\r\n"}
        << QStringLiteral("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;\nB;0;0;0;0;0;0;0;0;0;0;0;0;0;1;")
        << QByteArray("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;\r\nB;0;0;0;0;0;0;0;0;0;0;0;0;0;1;\r\n") << "0010";
    QTest::newRow("X CR LF Y then CR LF") << QList<QByteArray>{"X\r\nY", "\r\n"} << QStringLiteral("X\nY")
                                          << QByteArray("X\r\nY\r\n") << "0000";
    QTest::newRow("high bytes kept in the log") << QList<QByteArray>{"T=21\xb0" "C;\r\n"}
                                                << QStringLiteral("T=21\u00b0C;") << QByteArray("T=21\xb0" "C;\r\n")
                                                << "0000";
}

void TestReception::chunks()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, shown);
    QFETCH(QByteArray, log);
    Fixture f;
    f.openLink();
    f.logTo(f.logPath());
    for (const QByteArray &chunk : chunks) {
        QVERIFY(f.pty.write(chunk));
        // Each chunk lands on its own before the next is written.
        QTRY_VERIFY(f.form->reception.strRxBuffer.size() + f.logBytes().size() > 0 || chunk.isEmpty());
        QTRY_COMPARE(f.form->reception.strRxBuffer, chunk.mid(chunk.lastIndexOf('\n') + 1));
    }
    QTRY_COMPARE(f.logBytes(), log);
    QTRY_COMPARE(f.form->mmInput->toPlainText(), shown); // shown within a refresh period
    QTEST(f.lamps(), "lamps");
    QVERIFY(f.form->reception.strRxBuffer.isEmpty());
}

void TestReception::hangUpReportedAndRecovered()
{
    ErrorBoxWatcher watcher;
    Fixture f;
    f.openLink();
    QVERIFY(f.pty.write("A;0;0;0;0;0;0;0;0;0;1;0;0;0;0;\r\nB;"));
    QTRY_COMPARE(f.lamps(), QStringLiteral("1000"));
    QTRY_COMPARE(f.form->reception.strRxBuffer, QByteArray("B;"));

    f.pty.closeMaster(); // the device is unplugged
    // Reported inside the window, in no box: the panel waits for the line by itself.
    QTRY_VERIFY(f.form->linkNotice->isVisible());
    QVERIFY2(f.form->linkNotice->stateText().contains(QStringLiteral(" · ReadFile function failed (Error: 5)")),
             qPrintable(f.form->linkNotice->stateText()));
    QVERIFY(f.form->linkKeeper->isWaiting());
    QVERIFY(!f.form->ComPort1->Connected());
    QVERIFY(!f.form->ComPort1->Listening()); // no notifier left to spin on the dead line
    QVERIFY(f.form->reception.strRxBuffer.isEmpty()); // the drop ended the record
    QVERIFY(f.form->lblLinkState->text().startsWith(QStringLiteral("com1 · closed")));

    // Plugged in again (a new line under the same name): the next send reopens and receives.
    f.pty.renew();
    QVERIFY(QFile::remove(f.tree.path(QStringLiteral("dev/com1"))));
    QVERIFY(f.tree.link(QStringLiteral("com1"), f.pty.slavePath()));
    f.form->edtOutput->setText(QStringLiteral("GetLog"));
    QTest::mouseClick(f.form->btnSend, Qt::LeftButton);
    QCOMPARE(f.pty.read(8), QByteArray("GetLog\r\n"));
    QVERIFY(f.pty.write("1;1;\r\n"));
    QTRY_VERIFY(f.form->mmInput->toPlainText().endsWith(QStringLiteral("\n1;1;")));
    QCOMPARE(f.lamps(), QStringLiteral("0100")); // read as a record of its own
    QCOMPARE(watcher.reports.size(), 0);
}

void TestReception::megabyteWithoutLineEnd()
{
    Fixture f;
    f.openLink();
    f.logTo(f.logPath());
    QByteArray noise(1024 * 1024, 'n');
    QVERIFY(f.pty.write(noise));
    QVERIFY(f.pty.write("\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(f.logBytes().size() >= noise.size(), 20000);
    // Nothing lost, and on one line however long: the log has the device's bytes exactly.
    QVERIFY(f.logBytes() == noise + "\r\n");
    QVERIFY(f.form->reception.strRxBuffer.isEmpty());
}

void TestReception::receiveAreaKeepsNewestLines()
{
    Fixture f;
    f.openLink();
    QByteArray many;
    for (int i = 0; i < 10100; ++i)
        many += QByteArray::number(i) + "\r\n";
    QVERIFY(f.pty.write(many));
    QTRY_VERIFY_WITH_TIMEOUT(f.form->mmInput->toPlainText().endsWith(QStringLiteral("\n10099")), 20000);
    QCOMPARE(f.form->mmInput->blockCount(), 10000);
    // Nothing shown or cut is kept for undo, or memory would grow for as long as the panel runs.
    QCOMPARE(f.form->mmInput->document()->availableUndoSteps(), 0);
    QVERIFY(f.form->mmInput->toPlainText().startsWith(QStringLiteral("100\n")));
}

void TestReception::lampDrawnAtOnceOnIdleLine()
{
    Fixture f;
    f.openLink();
    PaintedColour painted(f.form->led2);
    // Two answers in quick succession, as to two polls: each is drawn without waiting for a
    // frame, the second too although the first was drawn a moment ago.
    QVERIFY(f.pty.write("A;1;0;\r\n"));
    QVERIFY(untilWithoutTimers([&] { return painted.colour() == LampColour::On; }));
    QVERIFY(f.pty.write("A;0;0;\r\n"));
    QVERIFY(untilWithoutTimers([&] { return painted.colour() == LampColour::Off; }));
    QCOMPARE(f.lamps(), QStringLiteral("0000"));
}

void TestReception::lampsRightAfterFlood()
{
    Fixture f;
    f.openLink();
    f.logTo(f.logPath());
    const PaintedColour led1(f.form->led1), led2(f.form->led2), led3(f.form->led3), led4(f.form->led4);
    // Lamps switching with every record, many reads' worth back to back; the last record has
    // alarm and ready on, motion and program off.
    QByteArray flood;
    const int records = 3000;
    for (int i = 0; i < records; ++i) {
        const char *on = i % 2 ? "1" : "0";
        const char *off = i % 2 ? "0" : "1";
        flood += QByteArray("R;") + off + ";0;0;0;0;0;" + off + ";0;0;" + on + ";0;0;0;" + on + ";" +
                 QByteArray::number(i) + "\r\n";
    }
    QVERIFY(f.pty.write(flood));
    QTRY_COMPARE_WITH_TIMEOUT(f.logBytes().count("\r\n"), records, 20000);
    QCOMPARE(f.lamps(), QStringLiteral("1010"));
    // The colours the lamps hold are also the ones painted, once the flood is over.
    QTRY_COMPARE(led1.colour(), LampColour::Alarm);
    QTRY_COMPARE(led2.colour(), LampColour::Off);
    QTRY_COMPARE(led3.colour(), LampColour::On);
    QTRY_COMPARE(led4.colour(), LampColour::Off);
    // Far fewer paints than reads: the flood was drawn frame by frame, not read by read.
    QVERIFY2(led2.paints() < records / 2, qPrintable(QString::number(led2.paints())));
}

void TestReception::lampsOnlyFromWholeLines_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("lamps"); // after a record that lit lamps 2 and 3 ("0110")

    const QByteArray longField(70000, 'x'); // longer than what the panel keeps pending
    QByteArray tailAllOn;
    for (int i = 0; i < 15; ++i)
        tailAllOn += ";1";
    QTest::newRow("long line: all off as a whole, its tail alone all on")
        << QByteArray("LOG;") + QByteArray("0;").repeated(14) + longField + tailAllOn + ";\r\n" << "0000";
    QTest::newRow("long line: a record at its head, no ; in its tail")
        << QByteArray("LOG;1;0;0;0;0;0;1;0;0;1;0;0;0;1;") + longField + "\r\n" << "1111";
    QTest::newRow("CR-only flood completes no line")
        << QByteArray("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;\r").repeated(3000) << "0110";
}

void TestReception::lampsOnlyFromWholeLines()
{
    QFETCH(QByteArray, sent);
    Fixture f;
    f.openLink();
    f.logTo(f.logPath());
    QVERIFY(f.pty.write("A;1;0;0;0;0;0;0;0;0;0;0;0;0;1;\r\n"));
    QTRY_COMPARE(paintedLamps(*f.form), QStringLiteral("0110"));

    QVERIFY(f.pty.write(sent));
    // Everything read: the lines it ends are logged, and what follows its last LF is pending
    // (a text without LF is handed on in pieces of MaxPending).
    const qsizetype pending = (sent.size() - sent.lastIndexOf('\n') - 1) % LineFormat::MaxPending;
    QTRY_VERIFY_WITH_TIMEOUT(f.form->reception.strRxBuffer.size() == pending
                                 && f.logBytes().count("\r\n") == 1 + sent.count('\n'),
                             20000);
    QTRY_COMPARE(paintedLamps(*f.form), f.lamps()); // what the lamps hold is what is painted
    QTEST(paintedLamps(*f.form), "lamps");
}

void TestReception::onlyTheChangedLampRepainted()
{
    Fixture f;
    f.openLink();
    QCoreApplication::processEvents(); // the window's own paints so far are done
    const PaintedColour led1(f.form->led1), led2(f.form->led2), led3(f.form->led3), led4(f.form->led4);
    QRegion windowPainted;
    struct WindowPaints : QObject
    {
        QRegion *region;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                *region += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } filter;
    filter.region = &windowPainted;
    f.form->led1->parentWidget()->installEventFilter(&filter); // the lamps' part of the window
    // Only "in motion" changes; the record holds no text the receive area would show above
    // the lamps, as every text does, so look at the lamps' part of the window only.
    QVERIFY(f.pty.write("A;1;0;0;0;0;0;0;\r\n"));
    QTRY_COMPARE(led2.colour(), LampColour::On);
    QCOMPARE(led1.paints() + led3.paints() + led4.paints(), 0);
    const QRect lamps = f.form->led1->geometry().united(f.form->led4->geometry()).adjusted(-2, -2, 2, 2);
    QVERIFY(!(windowPainted & lamps).isEmpty());
    QVERIFY((windowPainted & lamps).subtracted(f.form->led2->geometry()).isEmpty());
}

void TestReception::fullAreaReplacedByNewestLines()
{
    Fixture f;
    f.openLink();
    QVERIFY(f.pty.write("old 1\r\nold 2\r\n"));
    QTRY_COMPARE(f.form->mmInput->toPlainText(), QStringLiteral("old 1\nold 2"));
    // More lines than the area keeps, arriving within one refresh period or several.
    QByteArray many;
    QStringList newest;
    for (int i = 0; i < 25000; ++i) {
        many += "line " + QByteArray::number(i) + "\r\n";
        if (i >= 15000)
            newest << QStringLiteral("line %1").arg(i);
    }
    QVERIFY(f.pty.write(many));
    QTRY_VERIFY_WITH_TIMEOUT(f.form->mmInput->toPlainText().endsWith(QStringLiteral("\nline 24999")), 20000);
    QCOMPARE(f.form->mmInput->toPlainText(), newest.join(QLatin1Char('\n')));
    QCOMPARE(f.form->mmInput->blockCount(), 10000);
    QCOMPARE(f.form->mmInput->document()->availableUndoSteps(), 0);
    QVERIFY(!f.form->mmInput->isReadOnly());

    // The operator's edits and "Clear Input" work on the new content as on any other.
    QTest::mouseClick(f.form->mmInput->viewport(), Qt::LeftButton);
    QTest::keyClick(f.form->mmInput, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(f.form->mmInput, QStringLiteral(" ok"));
    QVERIFY(f.form->mmInput->toPlainText().endsWith(QStringLiteral("\nline 24999 ok")));
    QTest::mouseClick(f.form->btnDeleteInput, Qt::LeftButton);
    QCOMPARE(f.form->mmInput->toPlainText(), QString());
    QVERIFY(f.pty.write("after\r\n"));
    QTRY_COMPARE(f.form->mmInput->toPlainText(), QStringLiteral("after"));
}

QUARVEL_TEST_MAIN(TestReception)
#include "tst_reception.moc"
