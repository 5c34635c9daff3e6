#include "device/LineFormat.h"
#include "main/status/StatusTexts.h"
#include "PtyPair.h"
#include "serial/EComPort.h"
#include "serial/TComPort.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <termios.h>

namespace {

// The link's state as the status bar words it.
QString stateText(const TComPort &port)
{
    return portStatePart(port.facts()).text;
}

// What is in the way of the link.
enum class Trouble {
    NoNode,        // nothing under the name
    RegularFile,   // a file, which takes no line settings
    HeldByAnother, // another program holds the port
    OpenedFirstWithoutLock, // another program opened it first, with no lock and not exclusively
    HangUp,        // the open line hangs up
};

} // namespace

// The serial link on its own: how it sets the line up, what a port name means, what it
// announces, and how it behaves when the line goes away under it.
class TestComPort : public QObject
{
    Q_OBJECT

private slots:
    void lineSettings();
    void portFreedByClose();
    void nameMapsToDevice_data();
    void nameMapsToDevice();
    void receivedBytesAnnounced();
    void floodArrivesWholeAndInOrder();
    void hangUpClosesLinkAndReports();
    void writeFailureKeepsLinkOpen();
    void writeIntoSilentLineIsCut();
    void errorKinds_data();
    void errorKinds();
};

void TestComPort::lineSettings()
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.slavePath());
    port.Open();

    termios tio{};
    QCOMPARE(::tcgetattr(port.Handle(), &tio), 0);
    QCOMPARE(::cfgetispeed(&tio), speed_t(B9600));
    QCOMPARE(::cfgetospeed(&tio), speed_t(B9600));
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    QCOMPARE(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP), tcflag_t(0));
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
    QCOMPARE(int(tio.c_cc[VMIN]), 0);
    QCOMPARE(int(tio.c_cc[VTIME]), 0);
}

void TestComPort::portFreedByClose()
{
    PtyPair pty;
    TComPort first;
    first.setPort(pty.slavePath());
    first.Open();
    first.Close();
    TComPort second;
    second.setPort(pty.slavePath());
    second.Open(); // neither the lock nor exclusive mode outlives Close()
    QVERIFY(second.Connected());
}

void TestComPort::nameMapsToDevice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain name is a node in /dev") << "com1" << "/dev/com1";
    QTest::newRow("case kept") << "ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("absolute path as given") << "/dev/pts/3" << "/dev/pts/3";
}

void TestComPort::nameMapsToDevice()
{
    QFETCH(QString, name);
    TComPort port;
    port.setPort(name);
    QTEST(port.devicePath(), "path");
    QCOMPARE(stateText(port), name + QStringLiteral(" · closed"));
}

void TestComPort::receivedBytesAnnounced()
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.slavePath());
    QByteArray received;
    connect(&port, &TComPort::received, &port, [&](const QByteArray &bytes, bool) {
        QVERIFY(!bytes.isEmpty());
        received += bytes;
    });
    port.Open();
    QVERIFY(pty.write("A;1;\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("A;1;\r\n"), 5000);
}

// A sender far ahead of the reader: every byte comes, in order, over several hand-overs, and
// the last one says that nothing more is waiting. (Whether an earlier one says "more" depends on
// when the kernel moves the bytes along; the window's flood check does not lean on it alone.)
void TestComPort::floodArrivesWholeAndInOrder()
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.slavePath());
    QByteArray received;
    QList<bool> more;
    connect(&port, &TComPort::received, &port, [&](const QByteArray &bytes, bool moreWaiting) {
        received += bytes;
        more << moreWaiting;
    });
    port.Open();
    QByteArray sent;
    for (int i = 0; sent.size() < 16 * 1024; ++i)
        sent += QByteArray::number(i).rightJustified(8, '0') + "\r\n";
    QVERIFY(pty.write(sent));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), sent.size(), 5000);
    QCOMPARE(received, sent);
    QVERIFY2(more.size() > 1, "a pseudo-terminal hands over at most 4 KiB per read");
    QCOMPARE(more.last(), false);
}

void TestComPort::hangUpClosesLinkAndReports()
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.slavePath());
    QSignalSpy received(&port, &TComPort::received);
    QSignalSpy failed(&port, &TComPort::failed);
    port.Open();
    QVERIFY(port.Listening());
    pty.closeMaster();

    // Reported as a signal, once: nothing is thrown out of event delivery.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("ReadFile function failed (Error: 5)"));
    QCOMPARE(port.lastError(), QStringLiteral("ReadFile function failed (Error: 5)"));
    QVERIFY(!port.Connected());
    QVERIFY(!port.Listening()); // nobody is left polling a dead line
    QCOMPARE(received.size(), 0);
    QVERIFY(stateText(port).contains(QStringLiteral("closed")));
    QCoreApplication::processEvents();
    QCOMPARE(failed.size(), 1);
}

void TestComPort::writeFailureKeepsLinkOpen()
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.slavePath());
    port.Open();
    pty.closeMaster();
    try {
        port.WriteStr(QStringLiteral("GetLog\r\n"));
        QFAIL("write to a hung-up line succeeded");
    } catch (const EComPort &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("WriteFile function failed (Error: 5)"));
    }
    QVERIFY(port.Connected());
}

// The device stops reading (a hung controller) and the operator sends a long text: the write
// gives up after a few seconds, without an error, and says how much went out. A pty takes
// about 20 KiB before a write to it blocks.
void TestComPort::writeIntoSilentLineIsCut()
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.slavePath());
    port.Open();
    QSignalSpy reported(&port, &TComPort::writeReported);
    QVERIFY(reported.isValid());

    // Should the write wait on, the device reads again after 30 s, so that the test ends.
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread lateReader([&] {
        std::unique_lock guard(lock);
        if (!done.wait_for(guard, std::chrono::seconds(30), [&] { return finished; })) {
            char buf[4096];
            while (!finished) {
                guard.unlock();
                while (::read(pty.master(), buf, sizeof buf) > 0) {
                }
                guard.lock();
                done.wait_for(guard, std::chrono::milliseconds(10), [&] { return finished; });
            }
        }
    });
    const auto stopReader = qScopeGuard([&] {
        {
            const std::lock_guard guard(lock);
            finished = true;
        }
        done.notify_all();
        lateReader.join();
    });

    const QByteArray command = LineFormat::commandLine(QString(32767, QLatin1Char('x')));
    QElapsedTimer clock;
    clock.start();
    const qsizetype sent = port.WriteBytes(command);
    const qint64 waited = clock.elapsed();
    QVERIFY2(waited <= 10000, qPrintable(QStringLiteral("the write held the thread for %1 ms").arg(waited)));
    QVERIFY2(waited >= TComPort::WriteCapMs - 100, qPrintable(QStringLiteral("%1 ms").arg(waited)));
    QVERIFY(sent > 0 && sent < command.size());
    QVERIFY(port.Connected());
    QCOMPARE(reported.count(), 1);
    QCOMPARE(port.facts().writeSent, sent);
    QCOMPARE(port.facts().writeTotal, command.size());
    QVERIFY2(stateText(port).endsWith(QStringLiteral(" of 32,769 bytes went out, the device did not take the rest")),
             qPrintable(stateText(port)));

    // The device reads again: the next command goes out whole, and the note goes.
    QCOMPARE(pty.read(sent).size(), sent);
    QCOMPARE(port.WriteBytes(LineFormat::commandLine(u"GetLog")), qsizetype(8));
    QCOMPARE(reported.count(), 2);
    QCOMPARE(stateText(port), pty.slavePath() + QStringLiteral(" · 9600 8N1 · open"));
}

void TestComPort::errorKinds_data()
{
    QTest::addColumn<Trouble>("trouble");
    QTest::addColumn<PortErrorKind>("kind");
    QTest::addColumn<QString>("error"); // as the error report and lastError() have it
    QTest::addColumn<QString>("hint");  // what the status line adds to it

    QTest::newRow("no node under the name")
        << Trouble::NoNode << PortErrorKind::NoSuchPort << "Unable to open com port (Error: 2)"
        << "no such port: pick one in the Interface list";
    QTest::newRow("a file, no serial device")
        << Trouble::RegularFile << PortErrorKind::NotSerialDevice << "SetCommState function failed (Error: 25)"
        << "not a serial device: pick one in the Interface list";
    QTest::newRow("held by another program")
        << Trouble::HeldByAnother << PortErrorKind::Busy << "Unable to open com port (Error: 16)"
        << "another program holds the port: close the other program";
    // A terminal program started with --nolock: it would read the panel's records.
    QTest::newRow("opened first by another program without a lock")
        << Trouble::OpenedFirstWithoutLock << PortErrorKind::Busy << "Unable to open com port (Error: 16)"
        << "another program holds the port: close the other program";
    // The message says all there is; the keeper tells what comes next.
    QTest::newRow("the open line hangs up") << Trouble::HangUp << PortErrorKind::LineDropped
                                            << "ReadFile function failed (Error: 5)" << QString();
}

// Each failure carries the kind that the keeper and the status bar decide by, beside the
// message with the system's code.
void TestComPort::errorKinds()
{
    QFETCH(Trouble, trouble);
    QFETCH(PortErrorKind, kind);
    QFETCH(QString, error);
    QFETCH(QString, hint);

    PtyPair pty;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    UniqueFd holder;
    QProcess other;
    TComPort port;
    switch (trouble) {
    case Trouble::NoNode:
        port.setPort(dir.filePath(QStringLiteral("ttyUSB0")));
        break;
    case Trouble::RegularFile: {
        QFile file(dir.filePath(QStringLiteral("ttyUSB0")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        port.setPort(file.fileName());
        break;
    }
    case Trouble::HeldByAnother:
        holder = pty.holdSlave();
        QVERIFY(holder.valid());
        port.setPort(pty.slavePath());
        break;
    case Trouble::OpenedFirstWithoutLock:
        other.setStandardInputFile(pty.slavePath());
        other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(other.waitForStarted());
        port.setPort(pty.slavePath());
        break;
    case Trouble::HangUp:
        port.setPort(pty.slavePath());
        break;
    }

    if (trouble == Trouble::HangUp) {
        QSignalSpy failed(&port, &TComPort::failed);
        QVERIFY(failed.isValid());
        port.Open();
        pty.closeMaster();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    } else {
        try {
            port.Open();
            QFAIL("opened");
        } catch (const EComPort &e) {
            QCOMPARE(e.kind(), kind);
            QCOMPARE(QString::fromUtf8(e.what()), error);
        }
    }
    QVERIFY(!port.Connected());
    QCOMPARE(port.lastErrorKind(), kind);
    QCOMPARE(port.lastError(), error);
    QCOMPARE(stateText(port),
             port.Port() + QStringLiteral(" · closed · ") + error + (hint.isEmpty() ? QString() : QStringLiteral(" · ") + hint));
}

QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
