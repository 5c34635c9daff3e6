/*
 * Runs SendCommand with a TComPort on the slave end of a pseudo-terminal and compares what arrives
 * at the other end byte for byte. Each port starts with only its name set, so the first send also
 * has to open it. Every test builds its own pty and port, so no link state carries over between
 * cases.
 */
#include "comprf/ComPrf.h"
#include "MachineRoot.h"
#include "PtyPair.h"
#include "serial/EComPort.h"
#include "serial/TComPort.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSendCommand : public QObject
{
    Q_OBJECT

private slots:
    void sendsCommandLine_data();
    void sendsCommandLine();
    void twoSendsOpenOnce();
    void openFailures_data();
    void openFailures();
};

void TestSendCommand::sendsCommandLine_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QString() << QByteArray("\r\n");
    QTest::newRow("GetLog") << QStringLiteral("GetLog") << QByteArray::fromHex("4765744c6f670d0a");
    // U+20AC goes out as its low byte alone, 0xAC, not as the three bytes of UTF-8.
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
    // Reads no more than the expected length, so surplus bytes show only in the second read.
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
    QCOMPARE(stateSpy.count(), 1); // one open, no close in between
    QVERIFY(port.Connected());
    // 7 bytes for START and 8 for GetLog, line ends included.
    QCOMPARE(pty.read(15), QByteArray("START\r\nGetLog\r\n"));
}

void TestSendCommand::openFailures_data()
{
    QTest::addColumn<QString>("target"); // "missing", "held", "file"
    QTest::addColumn<QString>("message");
    QTest::newRow("device does not exist") << "missing" << "Unable to open com port (Error: 2)";
    QTest::newRow("port held by another link") << "held" << "Unable to open com port (Error: 16)";
    // The file itself opens; the failure comes a step later, hence the other message.
    QTest::newRow("regular file takes no line settings") << "file" << "SetCommState function failed (Error: 25)";
}

void TestSendCommand::openFailures()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed before the directory is removed.
    const UseMachineRoot root(dir.path()); // a machine without a com1
    PtyPair pty;
    TComPort holder;
    QString name;
    if (target == QLatin1String("missing")) {
        name = QStringLiteral("com1");
    } else if (target == QLatin1String("held")) {
        holder.setPort(pty.slavePath());
        // Stays open until the test ends, so both attempts meet a port in use.
        holder.Open();
        name = pty.slavePath();
    } else {
        name = dir.filePath(QStringLiteral("plain.txt"));
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    TComPort port;
    port.setPort(name);
    for (int attempt = 0; attempt < 2; ++attempt) { // the next send tries again, and fails alike
        try {
            SendCommand(port, QStringLiteral("GetLog"));
            QFAIL("SendCommand did not fail");
        } catch (const EComPort &e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        // In the "file" case this means the opened file was closed again; a port left connected
        // would let the second attempt skip the open.
        QVERIFY(!port.Connected());
    }
    if (target == QLatin1String("held"))
        QCOMPARE(pty.read(1, 50), QByteArray()); // nothing reached the line
}

QTEST_GUILESS_MAIN(TestSendCommand)
#include "tst_sendcommand.moc"
