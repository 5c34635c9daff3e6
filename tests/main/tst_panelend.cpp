// The panel ends in the middle of a long record that it is logging: closed, or asked to end
// by SIGTERM (shutdown), SIGINT (Ctrl+C) or SIGHUP (logout), also while a long send waits on a
// device that does not read. Each is an orderly end: the process goes with exit code 0, and the
// log keeps whole records only, so that the next run does not glue its first record onto a half
// line.
//
// The panel runs as a process of its own (this program, started with --panel), set up as the
// program's main() sets it up; the test plays the device on a pseudo-terminal.

#include "app/ProcessSetup.h"
#include "main/Main.h"
#include "main/TComComboBox.h"
#include "PanelProcess.h"
#include "PtyPair.h"
#include "TempTree.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The panel's side: the window on the port "com1" of the given tree, logging to the given
// file. Says "ready" once the link is open; a line "close" on its input closes the window, a line
// "send" sends a 32,767-character command from the output field (saying "sending" first).
int runPanel(const QStringList &arguments)
{
    quitOnEndSignals();
    TQuarvel form;
    if (const int failed = openLoggingPanel(form, arguments.value(0), arguments.value(1)))
        return failed;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &form, [&] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
        if (n > 0 && QByteArray(line, int(n)).startsWith("close"))
            form.close();
        if (n > 0 && QByteArray(line, int(n)).startsWith("send")) {
            form.edtOutput->setText(QString(32767, QLatin1Char('x')));
            std::printf("sending\n");
            std::fflush(stdout);
            QTest::mouseClick(form.btnSend, Qt::LeftButton);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestPanelEnd : public QObject
{
    Q_OBJECT

private slots:
    void endMidRecordLeavesWholeRecords_data();
    void endMidRecordLeavesWholeRecords();
};

void TestPanelEnd::endMidRecordLeavesWholeRecords_data()
{
    QTest::addColumn<int>("signal"); // 0: the window is closed
    // A long send into a line whose device does not read is under way.
    QTest::addColumn<bool>("midSend");
    QTest::newRow("window closed") << 0 << false;
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    QTest::newRow("window closed mid-send") << 0 << true;
    QTest::newRow("SIGTERM mid-send") << int(SIGTERM) << true;
}

void TestPanelEnd::endMidRecordLeavesWholeRecords()
{
    QFETCH(int, signal);
    QFETCH(bool, midSend);
    PtyPair pty;
    QVERIFY(pty.isValid());
    TempTree tree;
    tree.link(QStringLiteral("com1"), pty.slavePath());
    const QString logPath = tree.path(QStringLiteral("log.csv"));

    QProcess panel;
    QVERIFY(startPanel(panel, {tree.root(), logPath}));
    auto panelStop = qScopeGuard([&] {
        if (panel.state() != QProcess::NotRunning) {
            panel.kill();
            panel.waitForFinished(5000);
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(panel.canReadLine() || panel.state() == QProcess::NotRunning, 60000);
    QCOMPARE(panel.readLine().trimmed(), QByteArray("ready"));
    QCOMPARE(pty.read(2), QByteArray("\r\n")); // what the first send put on the line

    const QByteArray whole = "LOG;1;0;0;37.2;0;0;1;3;540;0;0;0;0;1;\r\nLOG;2;0;0;37.2;0;0;1;3;540;0;0;0;0;1;\r\n";
    QVERIFY(pty.write(whole));
    QTRY_COMPARE_WITH_TIMEOUT(contents(logPath), whole, 20000);
    // A record longer than the panel holds: its first part goes into the log on a line that
    // stays open until the rest comes.
    const QByteArray longPart(LineFormat::MaxPending + 1000, 'n');
    for (qsizetype sent = 0; sent < longPart.size(); sent += 4096)
        QVERIFY(pty.write(longPart.mid(sent, 4096)));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(logPath).size() >= whole.size() + LineFormat::MaxPending, 20000);
    if (midSend) {
        QCOMPARE(panel.write("send\n"), qint64(5));
        QTRY_VERIFY_WITH_TIMEOUT(panel.canReadLine(), 20000);
        QCOMPARE(panel.readLine().trimmed(), QByteArray("sending"));
        // The line is full (a pty takes about 20 KiB, of which its far end counts the first 4 KiB as
        // waiting): the send waits on the device.
        const auto waiting = [&] {
            int n = 0;
            return ::ioctl(pty.master(), FIONREAD, &n) == 0 ? n : -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(waiting() >= 4095, 20000);
    }

    if (signal == 0)
        QCOMPARE(panel.write("close\n"), qint64(6));
    else
        QCOMPARE(::kill(pid_t(panel.processId()), signal), 0);
    QVERIFY2(panel.waitForFinished(20000), "the panel is still running 20 s after it was asked to end");
    QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel.exitCode(), 0);
    // The begun line is taken back out: the file ends with the last whole record.
    QCOMPARE(contents(logPath), whole);
}

QUARVEL_PANEL_PROCESS_MAIN(TestPanelEnd, QApplication, runPanel)

#include "tst_panelend.moc"
