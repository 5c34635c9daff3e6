#include "ComPrf.h"
#include "EComPort.h"
#include "PtyPair.h"
#include "TComPort.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/ioctl.h>
#include <termios.h>

class TestSendCommand : public QObject
{
    Q_OBJECT

private slots:
    void sendsCommandLine_data();
    void sendsCommandLine();
    void twoSendsOpenOnce();
    void lineSettings();
    void openFailures_data();
    void openFailures();
    void portFreedByClose();
    void nameMapsToDevice_data();
    void nameMapsToDevice();
    void receivedBytesAnnounced();
    void inputCountTellsWhatIsWaiting();
    void hangUpClosesLinkAndReports();
    void writeFailureKeepsLinkOpen();
};

void TestSendCommand::sendsCommandLine_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QString() << QByteArray("\r\n");
    QTest::newRow("GetLog") << QStringLiteral("GetLog") << QByteArray::fromHex("4765744c6f670d0a");
    QTest::newRow("euro sign") << QStringLiteral("\u20ac") << QByteArray("\xac\r\n");
}

void TestSendCommand::sendsCommandLine()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, bytes);
    PtyPair pty;
    QVERIFY(pty.isValid());
    TComPort port;
    port.setPort(pty.slavePath());
    SendCommand(port, command);
    QVERIFY(port.Connected());
    QCOMPARE(pty.read(bytes.size()), bytes);
    QCOMPARE(pty.read(1, 50), QByteArray()); // nothing more
}

void TestSendCommand::twoSendsOpenOnce()
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.slavePath());
    QSignalSpy stateSpy(&port, &TComPort::stateChanged);
    SendCommand(port, QStringLiteral("START"));
    SendCommand(port, QStringLiteral("GetLog"));
    QCOMPARE(port.openCount(), 1);
    QCOMPARE(stateSpy.count(), 1);
    QCOMPARE(pty.read(15), QByteArray("START\r\nGetLog\r\n"));
}

void TestSendCommand::lineSettings()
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

void TestSendCommand::openFailures_data()
{
    QTest::addColumn<QString>("target"); // "missing", "held", "file"
    QTest::addColumn<QString>("message");
    QTest::newRow("device does not exist") << "missing" << "Unable to open com port (Error: 2)";
    QTest::newRow("port held by another link") << "held" << "Unable to open com port (Error: 16)";
    QTest::newRow("regular file takes no line settings") << "file" << "SetCommState function failed (Error: 25)";
}

void TestSendCommand::openFailures()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    QTemporaryDir dir;
    PtyPair pty;
    TComPort holder;
    QString name;
    if (target == QLatin1String("missing")) {
        holder.setDeviceDir(dir.path());
        name = QStringLiteral("com1");
    } else if (target == QLatin1String("held")) {
        holder.setPort(pty.slavePath());
        holder.Open();
        name = pty.slavePath();
    } else {
        name = dir.filePath(QStringLiteral("plain.txt"));
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    TComPort port;
    port.setDeviceDir(dir.path());
    port.setPort(name);
    for (int attempt = 0; attempt < 2; ++attempt) { // the next send tries again, and fails alike
        try {
            SendCommand(port, QStringLiteral("GetLog"));
            QFAIL("SendCommand did not fail");
        } catch (const EComPort &e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        QVERIFY(!port.Connected());
    }
    if (target == QLatin1String("held"))
        QCOMPARE(pty.read(1, 50), QByteArray()); // nothing reached the line
}

void TestSendCommand::portFreedByClose()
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

void TestSendCommand::nameMapsToDevice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain name is a node in /dev") << "com1" << "/dev/com1";
    QTest::newRow("case kept") << "ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("absolute path as given") << "/dev/pts/3" << "/dev/pts/3";
}

void TestSendCommand::nameMapsToDevice()
{
    QFETCH(QString, name);
    TComPort port;
    port.setPort(name);
    QTEST(port.devicePath(), "path");
    QCOMPARE(port.stateText(), name + QStringLiteral(" · closed"));
}

void TestSendCommand::receivedBytesAnnounced()
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.slavePath());
    QByteArray received;
    port.OnRxChar = [&](TComPort *sender, int count) {
        QVERIFY(count > 0);
        QByteArray chunk;
        const int read = sender->ReadStr(chunk, count);
        QCOMPARE(read, int(chunk.size()));
        received += chunk;
    };
    port.Open();
    QVERIFY(pty.write("A;1;\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("A;1;\r\n"), 5000);
}

void TestSendCommand::inputCountTellsWhatIsWaiting()
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.slavePath());
    QCOMPARE(port.InputCount(), 0); // closed
    QByteArray received;
    QList<int> leftAfterRead;
    port.OnRxChar = [&](TComPort *sender, int count) {
        QVERIFY(sender->InputCount() >= count);
        QByteArray chunk;
        sender->ReadStr(chunk, 2); // a handler may leave bytes for its next call
        received += chunk;
        leftAfterRead << sender->InputCount();
    };
    port.Open();
    QCOMPARE(port.InputCount(), 0);
    QVERIFY(pty.write("A;1;\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("A;1;\r\n"), 5000);
    QVERIFY(leftAfterRead.first() > 0);
    QCOMPARE(leftAfterRead.last(), 0);
    QCOMPARE(port.InputCount(), 0);
}

void TestSendCommand::hangUpClosesLinkAndReports()
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.slavePath());
    int calls = 0;
    port.OnRxChar = [&](TComPort *, int) { ++calls; };
    port.Open();
    QVERIFY(port.Listening());
    pty.closeMaster();

    // The error leaves through event delivery; catch it where the application would.
    QString error;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 try {
                                     QCoreApplication::processEvents();
                                 } catch (const EComPort &e) {
                                     error = QString::fromUtf8(e.what());
                                 }
                                 return !error.isEmpty();
                             }()),
                             5000);
    QCOMPARE(error, QStringLiteral("ReadFile function failed (Error: 5)"));
    QVERIFY(!port.Connected());
    QVERIFY(!port.Listening()); // nobody is left polling a dead line
    QCOMPARE(calls, 0);
    QVERIFY(port.stateText().contains(QStringLiteral("closed")));
}

void TestSendCommand::writeFailureKeepsLinkOpen()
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

QTEST_GUILESS_MAIN(TestSendCommand)
#include "tst_sendcommand.moc"
