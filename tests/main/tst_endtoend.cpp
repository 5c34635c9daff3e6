// The panel against the real simulated shaker, as an operator meets them: the simulator runs
// as its own process on a pseudo-terminal published under the panel's start name "com1".

#include "device/LineFormat.h"
#include "ErrorBoxWatcher.h"
#include "main/lamps/TShape.h"
#include "main/Main.h"
#include "main/status/ErrorReport.h"
#include "main/status/LinkNotice.h"
#include "PanelFixture.h"
#include "serial/TComPort.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

using LampColour::Off;
using LampColour::On;
using LampColour::Alarm;

// The panel's tree, whose "com1" is the simulator's line; the window opens once it is there.
struct Fixture : PanelFixture
{
    QProcess sim;

    // The base is told not to make its own com1, because the simulator puts its link at that name,
    // and not to open the window yet. A test therefore calls startSim() first and openWindow()
    // after it.
    Fixture() : PanelFixture({.ownCom1 = false, .windowLater = true}) {}

    QString link() const { return tree.path(QStringLiteral("dev/com1")); }

    bool startSim()
    {
        sim.start(QStringLiteral(SHAKER_SIM_PATH), {QStringLiteral("--link"), link()});
        if (!sim.waitForStarted(10000))
            return false;
        // A started process has not necessarily published its line yet, so this waits for the link
        // as well. isSymLink() alone would accept a link whose target is gone, while exists()
        // follows the link, so both together mean a link that leads somewhere.
        return QTest::qWaitFor([this] { return QFileInfo(link()).isSymLink() && QFileInfo::exists(link()); },
                               10000);
    }
    QStringList lines() const { return form->mmInput->toPlainText().split(QLatin1Char('\n')); }
    QString lastRecord() const
    {
        // The search runs from the newest line back, so answers such as OK that came after the
        // record are skipped. Without a record the result is a null string.
        const QStringList all = lines();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->startsWith(QLatin1String("LOG;")))
                return *it;
        return QString();
    }
    // Sends GetLog and waits for the record it brings.
    QString poll()
    {
        // The count is taken before sending, so a record already in the window cannot pass for the
        // answer: with one there, the wait ends at two. An empty result means that none came in
        // time.
        const qsizetype records = recordCount();
        send(QStringLiteral("GetLog"));
        if (!QTest::qWaitFor([&] { return recordCount() > records; }, 10000))
            return QString();
        return lastRecord();
    }
    qsizetype recordCount() const
    {
        qsizetype n = 0;
        for (const QString &l : lines())
            n += l.startsWith(QLatin1String("LOG;"));
        return n;
    }
    void stopSim()
    {
        sim.terminate();
        sim.waitForFinished(10000);
    }
    ~Fixture()
    {
        // The window goes before the simulator does, so the panel no longer exists when the line
        // hangs up. The state check skips a simulator that a test has already stopped.
        form.reset();
        if (sim.state() != QProcess::NotRunning)
            stopSim();
    }
};

QString field(const QString &record, int number)
{
    // Fields count from 1 and the leading LOG is field 1, so number 2 reads index 1, the first
    // value after it. A record that is too short gives an empty string, which fails the comparison
    // instead of reading out of range.
    return record.split(QLatin1Char(';')).value(number - 1);
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void operatorSession();
    void simulatorHangsUpAndReturns();
};

void TestEndToEnd::operatorSession()
{
    Fixture f;
    QVERIFY(f.startSim());
    f.openWindow();
    // Logging starts before the first command, because the last check compares the file with all
    // lines in the window.
    f.logTo(f.logPath());

    const QString first = f.poll();
    QVERIFY2(!first.isEmpty(), qPrintable(f.form->mmInput->toPlainText()));
    // The lamps say what the record says.
    const LineFormat::StatusFlags flags = LineFormat::decodeStatus(first.toLatin1());
    QCOMPARE(f.form->led2->brushColor(), flags.inMotion ? On : Off);
    QCOMPARE(f.form->led4->brushColor(), flags.programActive ? On : Off);
    QCOMPARE(f.form->led1->brushColor(), flags.alarm ? Alarm : Off);
    QCOMPARE(f.form->led3->brushColor(), flags.ready ? On : Off);
    QCOMPARE(field(first, 15), QStringLiteral("1")); // ready after power-on
    QCOMPARE(f.form->led3->brushColor(), On);
    {
        QFile log(f.logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(first.toLatin1() + "\r\n"));
    }

    f.send(QStringLiteral("START"));
    // The poll before left a LOG record as the last line, so an OK there can only answer this
    // command. The same holds for ALARM below.
    QTRY_VERIFY_WITH_TIMEOUT(f.lines().last().startsWith(QLatin1String("OK")), 10000);
    const QString running = f.poll();
    QCOMPARE(field(running, 2), QStringLiteral("1"));
    QCOMPARE(f.form->led2->brushColor(), On);

    f.send(QStringLiteral("ALARM"));
    QTRY_VERIFY_WITH_TIMEOUT(f.lines().last().startsWith(QLatin1String("OK")), 10000);
    const QString alarm = f.poll();
    QCOMPARE(field(alarm, 11), QStringLiteral("1"));
    QCOMPARE(f.form->led1->brushColor(), Alarm);
    QCOMPARE(f.form->led3->brushColor(), Off);

    // Every text the device sent is in the log, one line each.
    QFile log(f.logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> logged = log.readAll().split('\n');
    // A newline ends each logged line, so split() leaves one empty piece at the end. Three records
    // and two OKs make six pieces for five lines.
    QCOMPARE(logged.size() - 1, f.lines().size());
}

void TestEndToEnd::simulatorHangsUpAndReturns()
{
    // Declared before the fixture, the watcher is there before the window opens and outlives it.
    ErrorBoxWatcher watcher;
    Fixture f;
    QVERIFY(f.startSim());
    f.openWindow();
    QVERIFY(!f.poll().isEmpty());

    f.stopSim();
    QTRY_VERIFY_WITH_TIMEOUT(f.form->linkNotice->isVisible(), 10000); // told in the window, in no box
    QVERIFY2(f.form->linkNotice->stateText().contains(QStringLiteral(" · ReadFile function failed (Error: 5)")),
             qPrintable(f.form->linkNotice->stateText()));
    QVERIFY(!f.form->ComPort1->Connected());

    // The window is not reopened here: the same form has to get its next poll through once the
    // link is back.
    QVERIFY(f.startSim());
    const qsizetype before = f.recordCount();
    QVERIFY(!f.poll().isEmpty());
    QCOMPARE(f.recordCount(), before + 1);
    QCOMPARE(watcher.reports.size(), 0);
}

QUARVEL_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
