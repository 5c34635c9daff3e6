// Polling for log data: "Get Logdata" sends "GetLog" on its cycle while the link is open, and
// unanswered polls mark the lamps stale. The rule alone, the poll timer, and the window.

#include "ErrorBoxWatcher.h"
#include "ErrorReport.h"
#include "Main.h"
#include "PanelFixture.h"
#include "Polling.h"
#include "TComPort.h"
#include "TTimer.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>

using Fixture = PanelFixture;

class TestPolling : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void timerInterval();
    void pollingNeedsOpenLinkAndTick();
};

void TestPolling::rule_data()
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

void TestPolling::rule()
{
    QFETCH(QString, steps);
    Polling polling;
    int told = 0;
    polling.staleChanged = [&] { ++told; };
    const QDateTime start(QDate(2026, 3, 1), QTime(8, 0));
    QString polls, marks;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QDateTime now = start.addSecs(10 * i);
        const char step = steps[i].toLatin1();
        if (step == 'R')
            polling.statusRecord(now);
        else if (step == 'X')
            polling.stop();
        else
            polls += QLatin1Char(polling.tick(step != 'u', step != 'c', now) ? '1' : '0');
        if (step == 'R' || step == 'X')
            polls += QLatin1Char('.');
        marks += QLatin1Char(polling.staleSince() ? '1' : '0');
    }
    QTEST(polls, "polls");
    QTEST(marks, "marks");
    QTEST(told, "told");
    QFETCH(int, sinceStep);
    if (sinceStep < 0)
        QVERIFY(!polling.staleSince().has_value());
    else
        QCOMPARE(polling.staleSince().value_or(QDateTime()), start.addSecs(10 * sinceStep));
}

void TestPolling::timerInterval()
{
    TTimer timer;
    timer.setInterval(100000);
    QVERIFY(timer.isActive());
    QTRY_VERIFY(timer.remainingTime() < 99950);
    const int before = timer.remainingTime();

    timer.setInterval(100000); // same value: the period goes on
    QVERIFY(timer.remainingTime() <= before);

    timer.setInterval(50000); // another value: restarted from now
    QVERIFY(timer.remainingTime() > 49000);
    QCOMPARE(timer.Interval(), 50000);

    timer.setInterval(0);
    QVERIFY(!timer.isActive());
    timer.setInterval(0);
    QVERIFY(!timer.isActive());

    QSignalSpy ticks(&timer, &TTimer::timeout);
    timer.setInterval(20); // back to non-zero: ticking again
    QVERIFY(timer.isActive());
    QVERIFY(ticks.wait(5000));
}

void TestPolling::pollingNeedsOpenLinkAndTick()
{
#ifdef Q_OS_WIN
    QSKIP("plays the device on a pseudo-terminal: POSIX only");
#else
    Fixture f({.active = true});
    QSignalSpy ticks(f.form->tmrLogData, &TTimer::timeout);
    f.form->tmrLogData->setInterval(30); // the test's own cycle: a whole second is too slow here
    QTest::mouseClick(f.form->chkbxLogdata, Qt::LeftButton);
    QVERIFY(f.form->chkbxLogdata->isChecked());
    QTRY_VERIFY(ticks.count() >= 3);
    QVERIFY(!f.form->ComPort1->Connected()); // a tick never opens the link
    QCOMPARE(f.pty.readAvailable(), QByteArray());

    f.openLink();
    QCOMPARE(f.pty.read(16), QByteArray("GetLog\r\nGetLog\r\n"));

    QTest::mouseClick(f.form->chkbxLogdata, Qt::LeftButton);
    QVERIFY(!f.form->chkbxLogdata->isChecked());
    f.pty.readAvailable();
    ticks.clear();
    QTRY_VERIFY(ticks.count() >= 3);
    QCOMPARE(f.pty.readAvailable(), QByteArray());

    pollEvery(*f.form, QStringLiteral("0")); // ticks the box again, then types 0
    QVERIFY(!f.form->tmrLogData->isActive()); // 0 stops polling
#endif
}

QUARVEL_TEST_MAIN(TestPolling)
#include "tst_polling.moc"
