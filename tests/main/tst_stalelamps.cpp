// Lamps that no longer show the device's present state: the rule alone, with the poll timer's
// ticks, and the window with a device that stops answering its polls.

#include "ErrorBoxWatcher.h"
#include "main/lamps/StaleLamps.h"
#include "main/status/ErrorReport.h"
#include "PanelFixture.h"
#include "serial/TComPort.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

namespace {

// Pixels of the lamp's picture: how many are near black (its outline) and how many are lime.
struct LampPixels
{
    int dark = 0;
    int lime = 0;
};

LampPixels pixelsOf(TShape *lamp)
{
    const QImage image = lamp->grab().toImage();
    LampPixels out;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            out.dark += c.red() < 0x30 && c.green() < 0x30 && c.blue() < 0x30;
            out.lime += c == LampColour::On;
        }
    }
    return out;
}

} // namespace

class TestStaleLamps : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void polling_data();
    void polling();
    void silentDevice();
    void noLink_data();
    void noLink();
};

void TestStaleLamps::rule_data()
{
    // P a poll goes out, R a status record arrives, X polling stops or the link closes; the
    // expected marks are the stale state after each step.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("marks");
    QTest::newRow("three unanswered polls are not yet late") << "PPP" << "000";
    QTest::newRow("the fourth poll marks") << "PPPP" << "0001";
    QTest::newRow("the mark stays while polls go unanswered") << "PPPPPP" << "000111";
    QTest::newRow("a record clears the mark") << "PPPPR" << "00010";
    QTest::newRow("a record starts the count again") << "PPPRPPPP" << "00000001";
    QTest::newRow("stopping clears and starts the count again") << "PPPPXPPPP" << "000100001";
    QTest::newRow("records without polls are never late") << "RRR" << "000";
}

void TestStaleLamps::rule()
{
    QFETCH(QString, steps);
    StaleLamps lamps;
    int told = 0;
    lamps.staleChanged = [&] { ++told; };
    const QDateTime start(QDate(2026, 3, 1), QTime(8, 0));
    QString marks;
    QDateTime lastRecord;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QDateTime now = start.addSecs(10 * i);
        const bool wasStale = lamps.isStale();
        const int toldBefore = told;
        switch (steps[i].toLatin1()) {
        case 'P':
            lamps.countPoll(now);
            break;
        case 'R':
            lamps.statusRecord(now);
            lastRecord = now;
            break;
        case 'X':
            lamps.reset();
            break;
        }
        QCOMPARE(told - toldBefore, wasStale != lamps.isStale() ? 1 : 0);
        marks += QLatin1Char(lamps.isStale() ? '1' : '0');
    }
    QTEST(marks, "marks");
    // "Since" is the last record, or the first poll when none came.
    QCOMPARE(lamps.since(), lastRecord.isValid() ? lastRecord : start);
}

void TestStaleLamps::polling_data()
{
    // Steps, ten seconds apart: T the poll timer comes due with "Get Logdata" ticked and the
    // link open, u with the box cleared, c with the link closed; R a status record arrives;
    // X polling stops (the box cleared, the link closed).
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("polls");  // per step: 1 a poll goes out, 0 none, . no tick
    QTest::addColumn<QString>("marks");  // per step: the lamps stale after it
    QTest::addColumn<int>("told");       // how often the mark came or went
    QTest::addColumn<int>("sinceStep");  // stale at the end since this step's time; -1 not stale
    QTest::newRow("ticked and open: every tick polls") << "TTT" << "111" << "000" << 0 << -1;
    QTest::newRow("box cleared: no poll") << "uuu" << "000" << "000" << 0 << -1;
    QTest::newRow("link closed: no poll") << "ccc" << "000" << "000" << 0 << -1;
    QTest::newRow("the fourth unanswered poll marks, told once") << "TTTTT" << "11111" << "00011" << 1 << 0;
    QTest::newRow("a record takes the mark away") << "TTTTR" << "1111." << "00010" << 2 << -1;
    QTest::newRow("marked since the last record") << "RTTTT" << ".1111" << "00001" << 1 << 0;
    QTest::newRow("a tick with the box cleared takes the mark away") << "TTTTu" << "11110" << "00010" << 2 << -1;
    QTest::newRow("a tick on a closed link takes the mark away") << "TTTTc" << "11110" << "00010" << 2 << -1;
    QTest::newRow("stopping takes the mark away") << "TTTTX" << "1111." << "00010" << 2 << -1;
    QTest::newRow("polls before a pause are not counted after it")
        << "TTTuTTTT" << "11101111" << "00000001" << 1 << 0;
    QTest::newRow("stopping while not marked tells nothing") << "TTXcu" << "11.00" << "00000" << 0 << -1;
}

void TestStaleLamps::polling()
{
    QFETCH(QString, steps);
    StaleLamps lamps;
    int told = 0;
    lamps.staleChanged = [&] { ++told; };
    const QDateTime start(QDate(2026, 3, 1), QTime(8, 0));
    QString polls, marks;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QDateTime now = start.addSecs(10 * i);
        const char step = steps[i].toLatin1();
        if (step == 'R')
            lamps.statusRecord(now);
        else if (step == 'X')
            lamps.reset();
        else
            polls += QLatin1Char(lamps.countDuePoll(step != 'u', step != 'c', now) ? '1' : '0');
        if (step == 'R' || step == 'X')
            polls += QLatin1Char('.');
        marks += QLatin1Char(lamps.staleSince() ? '1' : '0');
    }
    QTEST(polls, "polls");
    QTEST(marks, "marks");
    QTEST(told, "told");
    QFETCH(int, sinceStep);
    if (sinceStep < 0)
        QVERIFY(!lamps.staleSince().has_value());
    else
        QCOMPARE(lamps.staleSince().value_or(QDateTime()), start.addSecs(10 * sinceStep));
}

void TestStaleLamps::silentDevice()
{
#ifdef Q_OS_WIN
    QSKIP("plays the device on a pseudo-terminal: POSIX only");
#else
    PanelFixture f;
    ErrorBoxWatcher watcher;
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    const QList<TShape *> lamps{f.form->led1, f.form->led2, f.form->led3, f.form->led4};
    const auto anyStale = [&] { return std::any_of(lamps.cbegin(), lamps.cend(), [](TShape *l) { return l->stale(); }); };
    const auto allStale = [&] { return std::all_of(lamps.cbegin(), lamps.cend(), [](TShape *l) { return l->stale(); }); };

    f.openLink();
    pollEvery(*f.form, QStringLiteral("1"));
    QCOMPARE(f.pty.read(8), QByteArray("GetLog\r\n"));
    QVERIFY(f.pty.write("A;0;0;0;0;0;0;0;0;0;0;0;0;0;1;\r\n")); // ready, and then silence
    const QString recordTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    QTRY_COMPARE(f.lamps(), QStringLiteral("0010"));
    const LampPixels fresh = pixelsOf(f.form->led3);
    QVERIFY(fresh.dark > 0);
    QVERIFY(fresh.lime > 100);

    for (int poll = 1; poll <= 3; ++poll) {
        QCOMPARE(f.pty.read(8), QByteArray("GetLog\r\n"));
        QVERIFY2(!anyStale(), qPrintable(QStringLiteral("marked after %1 unanswered polls").arg(poll)));
        QVERIFY(!f.form->lblLinkState->text().contains(QStringLiteral("No status record")));
    }
    QCOMPARE(f.pty.read(8), QByteArray("GetLog\r\n")); // three whole cycles since the first
    QVERIFY(allStale());
    const QString text = f.form->lblLinkState->text();
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^com1 · 9600 8N1 · open · No status record since \d\d:\d\d:\d\d$)"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    // The record's time, give or take the second it may have turned meanwhile.
    QVERIFY2(qAbs(QTime::fromString(text.right(8), QStringLiteral("HH:mm:ss"))
                      .secsTo(QTime::fromString(recordTime, QStringLiteral("HH:mm:ss")))) <= 1,
             qPrintable(text));

    // Marked where it is painted, the colours untouched.
    QCOMPARE(f.lamps(), QStringLiteral("0010"));
    const LampPixels stale = pixelsOf(f.form->led3);
    QCOMPARE(stale.dark, 0);
    QVERIFY2(stale.lime > fresh.lime / 2, qPrintable(QStringLiteral("%1 of %2").arg(stale.lime).arg(fresh.lime)));

    QVERIFY(f.pty.write("A;1;0;0;0;0;0;0;0;0;0;0;0;0;1;\r\n")); // the device speaks again
    QTRY_VERIFY(!anyStale());
    QCOMPARE(f.lamps(), QStringLiteral("0110"));
    QCOMPARE(f.form->lblLinkState->text(), QStringLiteral("com1 · 9600 8N1 · open"));
    QCOMPARE(pixelsOf(f.form->led3).dark, fresh.dark);

    // Stale again; unticking Get Logdata takes the mark away: without polls nothing is late.
    QTRY_VERIFY_WITH_TIMEOUT(allStale(), 15000);
    QTest::mouseClick(f.form->chkbxLogdata, Qt::LeftButton);
    QVERIFY(!f.form->chkbxLogdata->isChecked());
    QVERIFY(!anyStale());
    QCOMPARE(f.form->lblLinkState->text(), QStringLiteral("com1 · 9600 8N1 · open"));
    QCOMPARE(watcher.reports.size(), 0);
#endif
}

void TestStaleLamps::noLink_data()
{
    // What happens to a link that has shown the lamps "0010"; whether the lamps carry the mark
    // of no link afterwards.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("polled");  // Get Logdata ticked, the polls left unanswered first
    QTest::addColumn<bool>("marked");
    QTest::newRow("hang-up after unanswered polls") << "hang-up" << true << true;
    QTest::newRow("hang-up, the device speaking unasked") << "hang-up" << false << true;
    QTest::newRow("the operator picks a port that does not open") << "other port, absent" << false << true;
    QTest::newRow("the operator picks a port that opens") << "other port" << false << false;
    QTest::newRow("never opened") << "" << false << false;
}

// A closed link waits for no answer, so its lamps are not late: the status bar says no more
// that a status record is missing. They are not current either: while no link is open after
// one was, they keep the device's last word and carry the mark, since the link went.
void TestStaleLamps::noLink()
{
#ifdef Q_OS_WIN
    QSKIP("plays the device on a pseudo-terminal: POSIX only");
#else
    QFETCH(QString, how);
    QFETCH(bool, polled);
    QFETCH(bool, marked);
    PanelFixture f({.extraPorts = {QStringLiteral("ttyB")}, .active = true});
    ErrorBoxWatcher watcher;
    const QList<TShape *> lamps{f.form->led1, f.form->led2, f.form->led3, f.form->led4};
    const auto anyStale = [&] { return std::any_of(lamps.cbegin(), lamps.cend(), [](TShape *l) { return l->stale(); }); };
    const auto allStale = [&] { return std::all_of(lamps.cbegin(), lamps.cend(), [](TShape *l) { return l->stale(); }); };
    if (how.isEmpty()) {
        QVERIFY(!f.form->ComPort1->Connected());
        QVERIFY(!anyStale()); // nothing shown yet that could be old
        QCOMPARE(f.form->led3->accessibleName(), QStringLiteral("3 Ready for operation: off"));
        return;
    }

    f.openLink();
    if (polled)
        pollEvery(*f.form, QStringLiteral("1"));
    QVERIFY(f.pty.write("A;0;0;0;0;0;0;0;0;0;0;0;0;0;1;\r\n"));
    QTRY_COMPARE(f.lamps(), QStringLiteral("0010"));
    if (polled) {
        QTRY_VERIFY_WITH_TIMEOUT(allStale(), 15000);
        QVERIFY(f.form->lblLinkState->text().contains(QStringLiteral(" · No status record since ")));
        // No poll goes out while the line goes: the next is a quarter of an hour away.
        pollEvery(*f.form, QStringLiteral("999"));
        QVERIFY(allStale());
    }
    QVERIFY(!f.form->led3->accessibleName().contains(QStringLiteral("no link")));

    const QTime before = QTime::currentTime();
    if (how == QLatin1String("hang-up")) {
        f.pty.closeMaster(); // the device is unplugged: the link closes by itself
    } else {
        if (how.endsWith(QLatin1String("absent")))
            QFile::remove(f.tree.path(QStringLiteral("dev/ttyB")));
        choosePort(*f.form, QStringLiteral("ttyB"));
    }
    QTRY_COMPARE(f.form->ComPort1->Connected(), !marked);
    // The operator's own choice that fails gets its box, as ever; a drop none.
    const QStringList boxes = how.endsWith(QLatin1String("absent")) ? QStringList{"Unable to open com port (Error: 2)"} : QStringList{};
    QTRY_COMPARE(watcher.texts(), boxes);
    const QTime after = QTime::currentTime();
    QVERIFY2(!f.form->lblLinkState->text().contains(QStringLiteral("No status record")),
             qPrintable(f.form->lblLinkState->text()));
    QCOMPARE(f.lamps(), QStringLiteral("0010")); // the device's last word
    QCOMPARE(allStale(), marked);
    QCOMPARE(anyStale(), marked);
    // Said with the time the link went.
    const QString name = f.form->led3->accessibleName();
    const QRegularExpressionMatch since =
        QRegularExpression(QStringLiteral(R"(^3 Ready for operation: on, no link since (\d\d:\d\d:\d\d)$)")).match(name);
    if (!marked) {
        QCOMPARE(name, QStringLiteral("3 Ready for operation: on"));
    } else {
        QVERIFY2(since.hasMatch(), qPrintable(name));
        const QTime went = QTime::fromString(since.captured(1), QStringLiteral("HH:mm:ss"));
        QVERIFY2(went >= QTime(before.hour(), before.minute(), before.second()) && went <= after, qPrintable(name));
        // Marked where it is painted, the colour untouched.
        const LampPixels shown = pixelsOf(f.form->led3);
        QCOMPARE(shown.dark, 0);
        QVERIFY(shown.lime > 0);
    }
#endif
}

QUARVEL_TEST_MAIN(TestStaleLamps)
#include "tst_stalelamps.moc"
