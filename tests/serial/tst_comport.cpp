#include "EComPort.h"
#include "PtyPair.h"
#include "TComPort.h"

#include <QSignalSpy>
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
    void moreWaitingTellsSenderIsAhead();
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
    connect(&port, &TComPort::received, &port, [&](const QByteArray &bytes, bool) {
        QVERIFY(!bytes.isEmpty());
        received += bytes;
    });
    port.Open();
    QVERIFY(pty.write("A;1;\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("A;1;\r\n"), 5000);
}

// A sender far ahead of the reader: every byte comes in order, and each hand-over says whether
// more is already waiting, which the window takes for a flood.
void TestComPort::moreWaitingTellsSenderIsAhead()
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
    QVERIFY(more.contains(true));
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
    QVERIFY(port.stateText().contains(QStringLiteral("closed")));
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

QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
