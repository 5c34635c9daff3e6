#include "EComPort.h"
#include "PtyPair.h"
#include "TComPort.h"

#include <QTest>

#include <termios.h>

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
    void inputCountTellsWhatIsWaiting();
    void hangUpClosesLinkAndReports();
    void writeFailureKeepsLinkOpen();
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
    QCOMPARE(port.stateText(), name + QStringLiteral(" · closed"));
}

void TestComPort::receivedBytesAnnounced()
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

void TestComPort::inputCountTellsWhatIsWaiting()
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

void TestComPort::hangUpClosesLinkAndReports()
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

QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
