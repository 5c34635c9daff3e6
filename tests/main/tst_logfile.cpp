// The log file against every kind of target an operator can pick: the window never stops
// answering, the status bar says what happened and how many records were lost, and the file
// holds whole records only, then the records written once the cause is gone. Also what reception
// writes on an ordinary file.

#include "app/ProcessSetup.h"
#include "AppendOnly.h"
#include "DialogDriver.h"
#include "ErrorBoxWatcher.h"
#include "fd/UniqueFd.h"
#include "FileSizeLimit.h"
#include "logfile/LogWriter.h"
#include "main/Main.h"
#include "main/status/ErrorReport.h"
#include "PanelFixture.h"
#include "Records.h"
#include "serial/TComPort.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Fixture = PanelFixture;

namespace {

enum class Target { RegularFile, FifoNotRead, FifoNoReader, Folder, DevFull, MissingFolder, SizeLimit };

// About 75 KB of status records, numbered so that a record out of place shows.
QByteArray records(int first, int count)
{
    return numberedRecords(first, first + count, "LOG;%1;0;0;37.2;0;0;1;3;540;0;0;0;0;1;" + QByteArray(40, 'x') + ";");
}

qsizetype recordCount(const QByteArray &log)
{
    return log.count("\r\n");
}

// How long this thread has been on a CPU or waiting for one, in ns (/proc schedstat);
// -1 where the kernel does not tell.
qint64 runnableNs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    return fields.size() >= 2 ? fields[0].toLongLong() + fields[1].toLongLong() : -1;
}

// The longest time the window's event loop slept (blocked, off the CPU and not waiting for
// one) without running a 10 ms timer. Time spent computing or waiting for a busy CPU is not
// counted, so another program's load does not make the window look blocked.
class LoopWatch
{
public:
    LoopWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, sleptMs()); restart(); });
        restart();
        m_timer.start(10);
    }
    qint64 longestSleepMs() const { return std::max(m_longest, sleptMs()); }
    // A window that waits on a target which takes no data waits for good; this bound only has
    // to tell that apart from a busy machine's disk waits, which reached 107 ms here.
    static constexpr qint64 NeverWaitedMs = 2000;

private:
    void restart()
    {
        m_since.start();
        m_runnable = runnableNs();
    }
    qint64 sleptMs() const
    {
        const qint64 runnable = runnableNs();
        const qint64 busyNs = runnable >= 0 && m_runnable >= 0 ? runnable - m_runnable : 0;
        return std::max<qint64>(0, (m_since.nsecsElapsed() - busyNs) / 1000000);
    }

    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_runnable = 0;
    qint64 m_longest = 0;
};

// Another program's read lease on a file, as a file server's oplock or an NFS delegation is: an
// open for writing breaks it, and until the holder lets go the open fails with EWOULDBLOCK.
// Held by a child process for holdMs from when it got it; it ignores the break notice (SIGIO)
// until then, as a slow holder does.
class LeaseHolder
{
public:
    LeaseHolder(const QString &path, int holdMs)
    {
        const QByteArray name = QFile::encodeName(path);
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) < 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // The copies of the test's descriptors would hold the log open for writing.
            ::dup2(ready[1], 3);
            ::close_range(4, ~0U, 0);
            ::signal(SIGIO, SIG_IGN);
            const int fd = ::open(name.constData(), O_RDONLY);
            // No lease is given while the file is open for writing, as the writer keeps it until
            // its records are on the disk: asked again until the writer let go.
            const timespec retry{0, 10 * 1000 * 1000};
            for (int i = 0; i < 2000 && ::fcntl(fd, F_SETLEASE, F_RDLCK) < 0; ++i)
                ::nanosleep(&retry, nullptr);
            const char held = ::fcntl(fd, F_GETLEASE) == F_RDLCK ? 'y' : 'n';
            [[maybe_unused]] const ssize_t n = ::write(3, &held, 1);
            const timespec hold{holdMs / 1000, (holdMs % 1000) * 1000000L};
            ::nanosleep(&hold, nullptr);
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
            ::_exit(0);
        }
        ::close(ready[1]);
        m_ready.reset(ready[0]);
        ::fcntl(m_ready.get(), F_SETFL, O_NONBLOCK);
    }
    ~LeaseHolder() { gone(); }
    // Whether the holder has said that it holds the lease; false until it has said.
    bool held()
    {
        if (m_said == 0 && ::read(m_ready.get(), &m_said, 1) != 1)
            m_said = 0;
        return m_said == 'y';
    }
    // Whether the holder has said anything yet.
    bool said()
    {
        held();
        return m_said != 0;
    }
    // Waits for the holder to let go and end.
    void gone()
    {
        if (m_pid > 0)
            ::waitpid(std::exchange(m_pid, -1), nullptr, 0);
    }

private:
    pid_t m_pid = -1;
    UniqueFd m_ready;
    char m_said = 0;
};

} // namespace

class TestLogFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void targets_data();
    void targets();
    void choosingOddTargetShowsAtOnce_data();
    void choosingOddTargetShowsAtOnce();
    void rotation_data();
    void rotation();
    void longRecordsWhole();
    void appendOnlyKeepsBegunLine();
    void namesShownAsText();
    void brokenPipeIsAWriteFailure();
    void logFile_data();
    void logFile();
    void noFileNameWritesNothing();
    void deletedLogFileCreatedAnew();
    void writeFailureShownThenCleared_data();
    void writeFailureShownThenCleared();
    void logFailureBelongsToItsFile_data();
    void logFailureBelongsToItsFile();
    void longPathFailureShowsReason();
    void linkNotFollowed_data();
    void linkNotFollowed();
    void leasedFileWaits();
    void waitingBounded();
};

void TestLogFile::initTestCase()
{
    setUpProcess();
}

void TestLogFile::targets_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("cause"); // what the status bar names, after the path
    QTest::addColumn<bool>("inPlace"); // the cause goes under the same name; else another file is chosen
    QTest::newRow("regular file") << int(Target::RegularFile) << "" << false;
    QTest::newRow("FIFO whose reader does not read, then removed")
        << int(Target::FifoNotRead) << " is not a regular file" << true;
    QTest::newRow("FIFO without a reader, then a file chosen")
        << int(Target::FifoNoReader) << " is not a regular file" << false;
    QTest::newRow("folder, then removed") << int(Target::Folder) << " is not a regular file" << true;
    QTest::newRow("/dev/full, then a file chosen") << int(Target::DevFull) << " is not a regular file" << false;
    QTest::newRow("missing folder, then made") << int(Target::MissingFolder) << ": No such file or directory" << true;
    QTest::newRow("file-size limit reached mid-batch, then lifted")
        << int(Target::SizeLimit) << ": File too large" << true;
}

void TestLogFile::targets()
{
    QFETCH(int, target);
    QFETCH(QString, cause);
    QFETCH(bool, inPlace);
    Fixture f;
    f.openLink();
    const QByteArray before = records(0, 750); // about 75 KB
    const QByteArray after = records(1000, 3);

    QString path = f.file(QStringLiteral("target"));
    UniqueFd fifoReader;
    std::optional<FileSizeLimit> limit;
    switch (Target(target)) {
    case Target::RegularFile: break;
    case Target::FifoNotRead:
        QCOMPARE(::mkfifo(qPrintable(path), 0600), 0);
        fifoReader.reset(::open(qPrintable(path), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        QVERIFY(fifoReader.valid());
        break;
    case Target::FifoNoReader: QCOMPARE(::mkfifo(qPrintable(path), 0600), 0); break;
    case Target::Folder: QVERIFY(QDir().mkdir(path)); break;
    case Target::DevFull: path = QStringLiteral("/dev/full"); break;
    case Target::MissingFolder: path = f.file(QStringLiteral("gone/target")); break;
    case Target::SizeLimit:
        // Room for a few hundred records, so that one batch is cut short in its middle.
        limit.emplace(before.size() / 3 + 17);
        QVERIFY(limit->isValid());
        break;
    }
    f.logTo(path);

    LoopWatch loop;
    QVERIFY(f.pty.write(before));
    QTRY_VERIFY_WITH_TIMEOUT(f.form->mmInput->document()->lastBlock().text().startsWith(QStringLiteral("LOG;749;")),
                             20000);
    // The window answered all along, writing or refusing.
    QVERIFY2(loop.longestSleepMs() < LoopWatch::NeverWaitedMs,
             qPrintable(QStringLiteral("%1 ms").arg(loop.longestSleepMs())));

    const QString state = f.form->lblLogState->text();
    const QByteArray written = Target(target) == Target::RegularFile || Target(target) == Target::SizeLimit
                                   ? Fixture::contents(path)
                                   : QByteArray();
    if (cause.isEmpty()) {
        QVERIFY2(f.logStateFine(), qPrintable(state));
        QCOMPARE(written, before);
        return;
    }
    // Only whole records, each in its place: the file is a prefix of what was received.
    QVERIFY(before.startsWith(written));
    QVERIFY(written.isEmpty() || written.endsWith("\r\n"));
    const qsizetype lost = 750 - recordCount(written);
    QVERIFY(lost > 0);
    QCOMPARE(state, QStringLiteral("Log not written: %1%2 (%3 records)").arg(path, cause).arg(lost));
    if (fifoReader.valid()) {
        char c;
        QCOMPARE(::read(fifoReader.get(), &c, 1), ssize_t(0)); // nothing went in, no writer holds it
        fifoReader.reset();
    }

    if (!inPlace) {
        // The operator chooses a regular file: the old file's failure and its count go with it.
        DialogDriver driver;
        driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, f.logPath()); };
        QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
        QVERIFY2(f.logStateFine(), qPrintable(f.form->lblLogState->text()));
        QVERIFY(f.pty.write(after));
        QTRY_COMPARE(f.logBytes(), after);
        QVERIFY2(f.logStateFine(), qPrintable(f.form->lblLogState->text()));
        return;
    }
    // The cause goes away under the same name, and the records after it land there.
    switch (Target(target)) {
    case Target::FifoNotRead: QVERIFY(QFile::remove(path)); break;
    case Target::Folder: QVERIFY(QDir().rmdir(path)); break;
    case Target::MissingFolder: QVERIFY(QDir().mkpath(QFileInfo(path).path())); break;
    case Target::SizeLimit: limit->lift(); break;
    default: QFAIL("no cure in place for this target");
    }
    const QByteArray kept = Fixture::contents(path);
    QVERIFY(f.pty.write(after));
    QTRY_COMPARE(Fixture::contents(path), (kept == "<no file>" ? QByteArray() : kept) + after);
    static const QRegularExpression resumed(
        QStringLiteral("^Log resumed at \\d\\d:\\d\\d:\\d\\d after (\\d+) records lost since \\d\\d:\\d\\d:\\d\\d \\((.*)\\)$"));
    const auto match = resumed.match(f.form->lblLogState->text());
    QVERIFY2(match.hasMatch(), qPrintable(f.form->lblLogState->text()));
    QCOMPARE(match.captured(1).toLongLong(), lost);
    QCOMPARE(match.captured(2), path + cause);
}

void TestLogFile::choosingOddTargetShowsAtOnce_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("cause"); // what the status bar names, after the path
    QTest::addColumn<bool>("bySpace"); // Save Logdata ticked and cleared by Space, else by mouse
    QTest::newRow("FIFO without a reader, ticked by mouse")
        << int(Target::FifoNoReader) << " is not a regular file" << false;
    QTest::newRow("FIFO whose reader does not read, ticked by Space")
        << int(Target::FifoNotRead) << " is not a regular file" << true;
    QTest::newRow("missing folder, ticked by mouse")
        << int(Target::MissingFolder) << ": No such file or directory" << false;
    QTest::newRow("missing folder, ticked by Space")
        << int(Target::MissingFolder) << ": No such file or directory" << true;
}

void TestLogFile::choosingOddTargetShowsAtOnce()
{
    QFETCH(int, target);
    QFETCH(QString, cause);
    QFETCH(bool, bySpace);
    Fixture f({.active = true});
    const QString path = f.file(Target(target) == Target::MissingFolder ? QStringLiteral("gone/odd.csv")
                                                                          : QStringLiteral("odd.csv"));
    UniqueFd fifoReader;
    if (Target(target) != Target::MissingFolder)
        QCOMPARE(::mkfifo(qPrintable(path), 0600), 0);
    if (Target(target) == Target::FifoNotRead) {
        fifoReader.reset(::open(qPrintable(path), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        QVERIFY(fifoReader.valid());
    }
    DialogDriver answer;
    answer.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, path); };
    LoopWatch loop;
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QTRY_VERIFY(!f.form->lblLogState->text().isEmpty());
    QVERIFY2(loop.longestSleepMs() < LoopWatch::NeverWaitedMs,
             qPrintable(QStringLiteral("%1 ms").arg(loop.longestSleepMs())));
    QCOMPARE(f.form->svLogdata.FileName, path);
    const QString reason = QStringLiteral("Log not written: %1%2").arg(path, cause);
    QCOMPARE(f.form->lblLogState->text(), reason);

    // Ticking Save Logdata keeps the reason in view: the file is looked at again at once, and
    // each ticking starts the account of lost records afresh.
    const auto toggle = [&] {
        if (bySpace) {
            tabTo(f.form->chkbxSaveLog);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        } else {
            QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
        }
    };
    toggle();
    QVERIFY(f.form->chkbxSaveLog->isChecked());
    QCOMPARE(f.form->lblLogState->text(), reason);
    f.openLink();
    QVERIFY(f.pty.write("A;1;\r\n"));
    QTRY_COMPARE(f.form->lblLogState->text(), reason + QStringLiteral(" (1 record)"));
    toggle();
    QVERIFY(!f.form->chkbxSaveLog->isChecked());
    QVERIFY2(f.logStateFine(), qPrintable(f.form->lblLogState->text()));
    toggle();
    QCOMPARE(f.form->lblLogState->text(), reason);

    // Once the cause is gone, ticking again finds the file writable, and records land there.
    if (Target(target) == Target::MissingFolder)
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    else
        QVERIFY(QFile::remove(path));
    toggle();
    toggle();
    QVERIFY(f.form->chkbxSaveLog->isChecked());
    QVERIFY2(f.logStateFine(), qPrintable(f.form->lblLogState->text()));
    QVERIFY(f.pty.write("B;0;\r\n"));
    QTRY_COMPARE(Fixture::contents(path), QByteArray("B;0;\r\n"));
    QVERIFY2(f.logStateFine(), qPrintable(f.form->lblLogState->text()));
    QCOMPARE(answer.seen.size(), 1); // File names the file: ticking opens no dialog
    if (fifoReader.valid()) {
        char c;
        QCOMPARE(::read(fifoReader.get(), &c, 1), ssize_t(0)); // nothing went into the FIFO
    }
}

void TestLogFile::rotation_data()
{
    QTest::addColumn<QString>("how"); // what the rotation does to log.csv
    QTest::addColumn<bool>("midRecord"); // in the middle of a long record, else between records
    QTest::addColumn<QString>("cause"); // what the status bar names after the path, mid-record
    const QString moved = QStringLiteral(" was moved or deleted while a record was being written");
    const QString cut = QStringLiteral(" was cut short while a record was being written");
    QTest::newRow("renamed between records") << "rename" << false << "";
    QTest::newRow("copied and truncated between records") << "copytruncate" << false << "";
    QTest::newRow("deleted between records") << "delete" << false << "";
    QTest::newRow("renamed mid-record") << "rename" << true << moved;
    QTest::newRow("copied and truncated mid-record") << "copytruncate" << true << cut;
    QTest::newRow("deleted mid-record") << "delete" << true << moved;
}

void TestLogFile::rotation()
{
    QFETCH(QString, how);
    QFETCH(bool, midRecord);
    QFETCH(QString, cause);
    Fixture f;
    f.openLink();
    const QString log = f.logPath();
    const QString rotated = log + QStringLiteral(".1");
    f.logTo(log);
    const QByteArray first = records(0, 3);
    QVERIFY(f.pty.write(first));
    QTRY_COMPARE(f.logBytes(), first);

    // 300 kB in one record, marked every 997 bytes so that a piece out of place shows. It
    // arrives in 4 KiB pieces; the log is rotated after 36 of them, when two 64 KiB parts of
    // the record are in the file and the rest is still on its way.
    QByteArray longRecord(300000, 'n');
    for (qsizetype i = 0; i < longRecord.size(); i += 997)
        longRecord[i] = char('a' + (i / 997) % 26);
    constexpr qsizetype Piece = 4096;
    const qsizetype rotateAt = midRecord ? 36 * Piece : 0;
    for (qsizetype sent = 0; sent < rotateAt; sent += Piece)
        QVERIFY(f.pty.write(longRecord.mid(sent, Piece)));
    const QByteArray inFile = first + longRecord.left(rotateAt / LineFormat::MaxPending * LineFormat::MaxPending);
    QTRY_COMPARE_WITH_TIMEOUT(f.form->reception.strRxBuffer.size() + QFileInfo(log).size(), first.size() + rotateAt, 20000);
    QVERIFY(f.logBytes() == inFile);

    if (how == QLatin1String("rename")) {
        QVERIFY(QFile::rename(log, rotated));
    } else if (how == QLatin1String("copytruncate")) {
        QVERIFY(QFile::copy(log, rotated));
        QVERIFY(QFile::resize(log, 0));
    } else {
        QVERIFY(QFile::remove(log));
    }

    if (midRecord) {
        for (qsizetype sent = rotateAt; sent < longRecord.size(); sent += Piece)
            QVERIFY(f.pty.write(longRecord.mid(sent, Piece)));
        QVERIFY(f.pty.write("\r\n"));
        // The rest of the record goes nowhere; it counts as lost while no record got through.
        QTRY_COMPARE_WITH_TIMEOUT(f.form->lblLogState->text(),
                                  QStringLiteral("Log not written: %1%2 (1 record)").arg(log, cause), 20000);
    }
    const QByteArray after = records(100, 3);
    QVERIFY(f.pty.write(after));
    // The new file starts with the next whole record.
    QTRY_COMPARE_WITH_TIMEOUT(f.logBytes(), after, 20000);

    // The old file keeps whole records only wherever the panel can still reach it. A copy is
    // beyond its reach: it keeps what it was given, the beginning of the record that is lost.
    if (how == QLatin1String("delete"))
        QVERIFY(!QFile::exists(rotated));
    else if (how == QLatin1String("copytruncate"))
        QVERIFY(Fixture::contents(rotated) == inFile);
    else
        QVERIFY(Fixture::contents(rotated) == first);

    if (!midRecord) {
        QVERIFY2(f.logStateFine(), qPrintable(f.form->lblLogState->text()));
        return;
    }
    static const QRegularExpression resumed(
        QStringLiteral("^Log resumed at \\d\\d:\\d\\d:\\d\\d after 1 record lost since \\d\\d:\\d\\d:\\d\\d \\((.*)\\)$"));
    const auto match = resumed.match(f.form->lblLogState->text());
    QVERIFY2(match.hasMatch(), qPrintable(f.form->lblLogState->text()));
    QCOMPARE(match.captured(1), log + cause);
}

void TestLogFile::longRecordsWhole()
{
    Fixture f;
    f.openLink();
    f.logTo(f.logPath());
    // Longer than the receive accumulator holds: the log still has each of them on one line.
    QByteArray sent;
    for (const qsizetype size : {qsizetype(1024 * 1024), qsizetype(70000)}) {
        QByteArray line(size, 'n');
        for (qsizetype i = 0; i < size; i += 997)
            line[i] = char('a' + i % 26);
        QVERIFY(f.pty.write(line));
        QTRY_VERIFY_WITH_TIMEOUT(f.form->reception.strRxBuffer.size() + QFileInfo(f.logPath()).size() >= sent.size() + size, 20000);
        QVERIFY(f.pty.write("\n"));
        sent += line + "\r\n";
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(f.logPath()).size(), sent.size(), 20000);
    }
    QVERIFY(f.logBytes() == sent);
    QVERIFY(f.form->reception.strRxBuffer.isEmpty());
    QVERIFY2(f.logStateFine(), qPrintable(f.form->lblLogState->text()));
}

void TestLogFile::appendOnlyKeepsBegunLine()
{
    // An append-only log (chattr +a) cannot be cut: the line dropping inside a long record
    // leaves its begun line in the file, and the status bar says so.
    Fixture f;
    f.openLink();
    f.logTo(f.logPath());
    QVERIFY(f.pty.write("one;\r\n"));
    QTRY_COMPARE(f.logBytes(), QByteArray("one;\r\n"));
    AppendOnly appendOnly(f.logPath());
    if (!appendOnly.isValid())
        QSKIP(qPrintable(appendOnly.reason()));
    QVERIFY(f.pty.write(QByteArray(LineFormat::MaxPending + 100, 'x')));
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(f.logPath()).size(), 6 + LineFormat::MaxPending, 20000);
    f.pty.closeMaster();
    QTRY_COMPARE(f.form->lblLogState->text(),
                 QStringLiteral("Log not written: %1 keeps half a record, which could not be taken back: "
                                "Operation not permitted (1 record)")
                     .arg(f.logPath()));
    appendOnly.lift();
    QVERIFY(f.logBytes() == "one;\r\n" + QByteArray(LineFormat::MaxPending, 'x'));
}

void TestLogFile::namesShownAsText()
{
    Fixture f;
    f.openLink();
    const QString path = f.file(QStringLiteral("gone/<u>run</u>.csv"));
    f.logTo(path);
    QVERIFY(f.pty.write("A;1;\r\n"));
    const QString expected = QStringLiteral("Log not written: %1: No such file or directory (1 record)").arg(path);
    QTRY_COMPARE(f.form->lblLogState->text(), expected);
    QCOMPARE(f.form->lblLogState->textFormat(), Qt::PlainText);
}

void TestLogFile::brokenPipeIsAWriteFailure()
{
    // With the signal ignored, as in the program, a write to a pipe nobody reads any more
    // fails like any other instead of ending the process.
    int fds[2];
    QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd reader(fds[0]);
    const UniqueFd writer(fds[1]);
    reader.reset();
    QCOMPARE(::write(writer.get(), "x", 1), ssize_t(-1));
    QCOMPARE(errno, EPIPE);
}

void TestLogFile::logFile_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("new file created") << QByteArray("<none>") << QByteArray("A;1;\r\n") << QByteArray("A;1;\r\n");
    QTest::newRow("existing file appended after its last line")
        << QByteArray("old;data\r\n") << QByteArray("A;1;\r\n") << QByteArray("old;data\r\nA;1;\r\n");
    // Whatever left the file so (another program, a panel that was killed): the record starts
    // a line of its own, and nothing of the file is taken out.
    QTest::newRow("existing file ending mid-line gets its line end first")
        << QByteArray("old;data") << QByteArray("A;1;\r\n") << QByteArray("old;data\r\nA;1;\r\n");
    QTest::newRow("existing file ending between CR and LF gets its LF first")
        << QByteArray("old;data\r") << QByteArray("A;1;\r\n") << QByteArray("old;data\r\nA;1;\r\n");
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        if (b != '\n' && b != '\r')
            all.append(char(b));
    QTest::newRow("every byte value except CR and LF") << QByteArray("<none>") << all + "\r\n" << all + "\r\n";
}

void TestLogFile::logFile()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, received);
    Fixture f;
    f.openLink();
    if (before != "<none>") {
        QFile file(f.logPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    f.logTo(f.logPath());
    QVERIFY(f.pty.write(received));
    QFETCH(QByteArray, after);
    QTRY_COMPARE(f.logBytes(), after);
}

void TestLogFile::noFileNameWritesNothing()
{
    Fixture f({.active = true});
    DialogDriver driver;
    f.openLink();
    tabTo(f.form->chkbxSaveLog);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); // ticked by key: no dialog, no name
    QVERIFY(f.form->chkbxSaveLog->isChecked());
    QCOMPARE(driver.seen.size(), 0);
    QVERIFY(f.pty.write("A;1;\r\n"));
    QTRY_COMPARE(f.form->mmInput->toPlainText(), QStringLiteral("A;1;"));
    // Nothing is written, and the status bar says why.
    QCOMPARE(f.form->lblLogState->text(),
             QStringLiteral("Save Logdata is on, but no log file is chosen: use the folder button"));
    QVERIFY(!QFile::exists(f.logPath()));
}

void TestLogFile::deletedLogFileCreatedAnew()
{
    Fixture f;
    f.openLink();
    f.logTo(f.logPath());
    QVERIFY(f.pty.write("one\r\n"));
    QTRY_COMPARE(f.logBytes(), QByteArray("one\r\n"));
    QVERIFY(QFile::remove(f.logPath()));
    QVERIFY(f.pty.write("two\r\n"));
    QTRY_COMPARE(f.logBytes(), QByteArray("two\r\n"));

    // Clearing the box stops logging at once.
    QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
    QVERIFY(!f.form->chkbxSaveLog->isChecked());
    QVERIFY(f.pty.write("three\r\n"));
    QTRY_COMPARE(f.form->mmInput->toPlainText(), QStringLiteral("one\ntwo\nthree"));
    QCOMPARE(f.logBytes(), QByteArray("two\r\n"));
}

void TestLogFile::writeFailureShownThenCleared_data()
{
    QTest::addColumn<QString>("badFile"); // relative to the tree, or absolute
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder, then made") << "gone/log.csv" << "No such file or directory";
    QTest::newRow("device instead of a file, then a file chosen") << "/dev/full" << "/dev/full is not a regular file";
}

void TestLogFile::writeFailureShownThenCleared()
{
    QFETCH(QString, badFile);
    QFETCH(QString, reason);
    Fixture f;
    f.openLink();
    const QString bad = badFile.startsWith(QLatin1Char('/')) ? badFile : f.tree.path(badFile);
    f.logTo(bad);
    QVERIFY(f.pty.write("lost;\r\n"));
    // The reason shows as soon as the box is ticked; the count once the record is lost.
    QTRY_VERIFY(f.form->lblLogState->text().endsWith(QStringLiteral(" (1 record)")));
    QVERIFY(f.form->lblLogState->text().contains(bad));
    QVERIFY2(f.form->lblLogState->text().contains(reason), qPrintable(f.form->lblLogState->text()));

    if (!badFile.startsWith(QLatin1Char('/'))) {
        // The cause goes away under the same file: the lost record is not forgotten, the status
        // bar says when logging resumed.
        QVERIFY(QDir().mkpath(QFileInfo(bad).path()));
        QVERIFY(f.pty.write("kept;\r\n"));
        QTRY_COMPARE(Fixture::contents(bad), QByteArray("kept;\r\n"));
        QVERIFY2(f.form->lblLogState->text().startsWith(QStringLiteral("Log resumed at ")),
                 qPrintable(f.form->lblLogState->text()));
        QVERIFY(f.form->lblLogState->text().contains(QStringLiteral(" after 1 record lost since ")));
        return;
    }
    // The operator chooses a regular file: the old file's failure goes with it.
    DialogDriver driver;
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, f.logPath()); };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QVERIFY2(f.logStateFine(), qPrintable(f.form->lblLogState->text()));
    QVERIFY(f.pty.write("kept;\r\n"));
    QTRY_COMPARE(f.logBytes(), QByteArray("kept;\r\n"));
    QVERIFY2(f.logStateFine(), qPrintable(f.form->lblLogState->text()));
}

void TestLogFile::logFailureBelongsToItsFile_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("Save Logdata cleared") << "clear";
    QTest::newRow("Save Logdata cleared and ticked again") << "clear and tick";
    QTest::newRow("another file chosen") << "choose";
}

void TestLogFile::logFailureBelongsToItsFile()
{
    QFETCH(QString, change);
    Fixture f;
    DialogDriver driver;
    const QString folder = f.file(QStringLiteral("gone"));
    const QString lost = folder + QStringLiteral("/log.csv");
    QVERIFY(QDir().mkpath(folder));
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, lost); };
    QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12)); // empty File: the dialog
    QVERIFY(f.form->chkbxSaveLog->isChecked());
    QVERIFY(QDir(folder).removeRecursively()); // the folder goes away under the panel
    f.openLink();
    QVERIFY(f.pty.write("A;1;\r\n"));
    QTRY_COMPARE(f.form->lblLogState->text(),
                 QStringLiteral("Log not written: %1: No such file or directory (1 record)").arg(lost));

    if (change == QLatin1String("choose")) {
        driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, f.logPath()); };
        QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    } else {
        QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
        QVERIFY(!f.form->chkbxSaveLog->isChecked());
        if (change == QLatin1String("clear and tick"))
            QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
    }
    QCOMPARE(driver.seen.size(), change == QLatin1String("choose") ? 2 : 1);
    // Ticked again, the account of lost records starts afresh, but what still keeps the file
    // from being written shows at once.
    if (change == QLatin1String("clear and tick"))
        QCOMPARE(f.form->lblLogState->text(), QStringLiteral("Log not written: %1: No such file or directory").arg(lost));
    else
        QVERIFY2(f.logStateFine(), qPrintable(f.form->lblLogState->text()));
}

void TestLogFile::longPathFailureShowsReason()
{
    Fixture f;
    DialogDriver driver;
    QString path = f.tree.root() + QStringLiteral("/very");
    while (path.size() < 382)
        path += QStringLiteral("/long");
    path += QStringLiteral("/log.csv"); // about 390 characters, in folders that do not exist
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, path); };
    QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
    QCOMPARE(f.form->svLogdata.FileName, path);
    f.openLink();
    QVERIFY(f.pty.write("A;1;\r\n"));

    const QString full = QStringLiteral("Log not written: %1: No such file or directory").arg(path);
    TStatusLabel *state = f.form->lblLogState;
    QTRY_COMPARE(state->text(), full);
    QCOMPARE(state->toolTip(), full);
    QTRY_VERIFY(state->shownText() != full); // shortened once the status bar has laid it out
    const QString shown = state->shownText();
    QVERIFY2(shown.startsWith(QStringLiteral("Log not written: ")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral(": No such file or directory")), qPrintable(shown));
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(state->fontMetrics().horizontalAdvance(shown) <= state->contentsRect().width());
    // All of it is in the window: the message neither widens it nor leaves its right edge.
    QCOMPARE(f.form->width(), TQuarvel::DesignSize.width());
    QVERIFY(state->mapTo(f.form.get(), QPoint(state->width(), 0)).x() <= f.form->width());
    // The link's part keeps room for its own text.
    QCOMPARE(f.form->lblLinkState->shownText(), f.form->lblLinkState->text());
}


void TestLogFile::linkNotFollowed_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the name swapped for a link to another file") << "name";
    QTest::newRow("the folder's link pointed elsewhere after the choice") << "folder";
}

void TestLogFile::linkNotFollowed()
{
    QFETCH(QString, how);
    Fixture f;
    f.openLink();
    QVERIFY(QDir().mkpath(f.file(QStringLiteral("real"))));
    QVERIFY(QDir().mkpath(f.file(QStringLiteral("elsewhere"))));
    QVERIFY(QFile::link(f.file(QStringLiteral("real")), f.file(QStringLiteral("folder"))));
    const QString log = how == QLatin1String("name") ? f.logPath() : f.file(QStringLiteral("folder/run.csv"));
    const QString real = how == QLatin1String("name") ? log : f.file(QStringLiteral("real/run.csv"));
    const QString other = f.file(QStringLiteral("other.txt"));
    {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("mine\n") == 5);
    }
    f.logTo(log);
    const QByteArray first = records(0, 2);
    QVERIFY(f.pty.write(first));
    QTRY_COMPARE(Fixture::contents(real), first);

    const QByteArray next = records(2, 3);
    if (how == QLatin1String("name")) {
        QVERIFY(QFile::rename(log, log + QStringLiteral(".1")));
        QVERIFY(QFile::link(other, log));
        QVERIFY(f.pty.write(next));
        // Nothing goes through the link, and the status bar says why.
        QTRY_COMPARE(f.form->lblLogState->text(),
                     QStringLiteral("Log not written: %1 is a link, which the log does not follow (3 records)").arg(log));
        QCOMPARE(Fixture::contents(other), QByteArray("mine\n"));
        // Rotation by creating the file anew works as before.
        QVERIFY(QFile::remove(log));
        const QByteArray last = records(5, 1);
        QVERIFY(f.pty.write(last));
        QTRY_COMPARE(Fixture::contents(log), last);
        QVERIFY(f.form->lblLogState->text().startsWith(QStringLiteral("Log resumed at ")));
    } else {
        // The folder was resolved when the file was chosen: the records stay where they went.
        QVERIFY(QFile::remove(f.file(QStringLiteral("folder"))));
        QVERIFY(QFile::link(f.file(QStringLiteral("elsewhere")), f.file(QStringLiteral("folder"))));
        QVERIFY(f.pty.write(next));
        QTRY_COMPARE(Fixture::contents(real), first + next);
        QVERIFY(!QFile::exists(f.file(QStringLiteral("elsewhere/run.csv"))));
        QVERIFY2(f.logStateFine(), qPrintable(f.form->lblLogState->text()));
    }
    QCOMPARE(Fixture::contents(other), QByteArray("mine\n"));
}

void TestLogFile::leasedFileWaits()
{
    // Records that arrive while another program holds the file wait, and are written in order
    // once it lets go; the status bar says so meanwhile.
    Fixture f;
    f.openLink();
    const QString log = f.logPath();
    f.logTo(log);
    const QByteArray first = records(0, 1);
    QVERIFY(f.pty.write(first));
    QTRY_COMPARE(f.logBytes(), first);

    LeaseHolder lease(log, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(lease.said(), 30000);
    QVERIFY2(lease.held(), "no read lease on the log file");
    QByteArray sent = first;
    for (int i = 1; i <= 13; ++i) {
        const QByteArray r = records(i, 1);
        QVERIFY(f.pty.write(r));
        sent += r;
        if (i == 1)
            QTRY_COMPARE(f.form->lblLogState->text(),
                         QStringLiteral("Log waiting: %1 is in use by another program (1 record waiting)").arg(log));
    }
    lease.gone();
    QTRY_COMPARE_WITH_TIMEOUT(f.logBytes(), sent, 20000);
    QTRY_VERIFY2(f.logStateFine(), qPrintable(f.form->lblLogState->text()));
}

void TestLogFile::waitingBounded()
{
    // Beyond what may wait, records are lost and counted as ever; the ones that waited are
    // written whole and in order.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("log.csv"));
    LogWriter writer;
    writer.write(name, {{"first;", true}});
    LeaseHolder lease(name, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(lease.said(), 30000);
    QVERIFY2(lease.held(), "no read lease on the log file");
    const QByteArray piece(LineFormat::MaxPending, 'w');
    const qint64 fits = LogWriter::MaxWaitingBytes / piece.size();
    for (qint64 i = 0; i < fits; ++i)
        writer.write(name, {{piece, true}});
    QCOMPARE(writer.waitingRecords(), fits);
    // A long record that does not fit is lost whole, its waiting beginning too.
    writer.write(name, {{"begun;", false}});
    writer.write(name, {{piece, false}});
    writer.write(name, {{"rest;", true}, {"more;", true}});
    QCOMPARE(writer.waitingRecords(), fits);
    QCOMPARE(writer.lostRecords(), 2);
    QCOMPARE(writer.stateText(),
             QStringLiteral("Log waiting: %1 is in use by another program (%2 records waiting, 2 records lost)").arg(name).arg(fits));
    lease.gone();
    QTRY_COMPARE_WITH_TIMEOUT(writer.waitingRecords(), 0, 20000);
    const QByteArray log = Fixture::contents(name);
    QCOMPARE(log.size(), 8 + fits * (piece.size() + 2));
    QVERIFY(log.startsWith("first;\r\n" + piece + "\r\n"));
    QVERIFY(log.endsWith(piece + "\r\n"));
    QVERIFY(writer.stateText().startsWith(QStringLiteral("Log resumed at ")));
    QVERIFY(writer.stateText().contains(QStringLiteral(" after 2 records lost since ")));
}

QUARVEL_TEST_MAIN(TestLogFile)
#include "tst_logfile.moc"
