// The Windows link, its port list and its keeper, against the Linux simulator. Under Wine the
// simulator serves a pseudo-terminal published as the link that the build's Wine prefix maps
// to this suite's COM port (scripts/wine-run); started from here, it cannot be waited for or
// stopped, so every run of it is told to end by itself: once the line it was asked for has
// been answered and read (--flood n --exit-after-flood), and after a minute at the latest.

#include "device/LineFormat.h"
#include "logfile/LogWriter.h"
#include "main/receive/Reception.h"
#include "main/status/StatusTexts.h"
#include "PortNameOrder.h"
#include "serial/EComPort.h"
#include "serial/LinkKeeper.h"
#include "serial/PortIdentity.h"
#include "serial/PortLister.h"
#include "serial/SystemEventLog.h"
#include "serial/TComPort.h"
#include "UnderWine_win.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

namespace {

// The link's state as the status bar words it.
QString stateText(const TComPort &port)
{
    return portStatePart(port.facts()).text;
}

QString stateText(const LinkKeeper &keeper)
{
    return linkStatePart(keeper.facts()).text;
}

// This suite's port; the other suites that run the simulator take other numbers, so that
// ctest may run them side by side.
const QString Com = QStringLiteral("COM6");
const QString ComLink = QStringLiteral(WINE_PORTS_DIR "/com6");
// No number from COM9 up is mapped in the build's prefix.
const QString Unmapped = QStringLiteral("COM9");

constexpr int FloodRecords = 200000;
// Generous: Wine's serial path is slow, and the machine is shared.
constexpr int FloodTimeoutMs = 280000;
constexpr int StepTimeoutMs = 20000;

// A path of the Linux side as Windows programs under Wine reach it.
QString fromWindows(const QString &unixPath)
{
    return QDir::toNativeSeparators(QStringLiteral("Z:") + unixPath);
}

QString quotedForShell(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A run of the Linux simulator on this suite's link, its account (stderr) kept in a file of
// its own in the scratch folder.
class Sim
{
public:
    // Starts it with `options` and waits until it serves; false (with why()) when it did not.
    bool start(const QStringList &options) { return run(options, false); }

    // Starts it, and once it serves stops it (SIGSTOP), so that nothing reads what arrives
    // until release() or a minute has passed; then it is ended and removes its link.
    bool startAndStop() { return run({}, true); }
    bool release()
    {
        QFile(fromWindows(m_log + QStringLiteral(".release"))).open(QIODevice::WriteOnly);
        return QTest::qWaitFor([this] { return account().contains(QLatin1String("shaker_sim: ended")); },
                               StepTimeoutMs);
    }

    QString why() const { return m_why; }
    QString account() const
    {
        QFile file(fromWindows(m_log));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }
    // The lines it logged as received (--verbose), in order.
    QStringList received() const
    {
        QStringList lines;
        for (const QString &line : account().split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("shaker_sim: <- ")))
                lines << line.mid(15);
        }
        return lines;
    }

private:
    bool run(const QStringList &options, bool stopped)
    {
        static int runs = 0;
        m_log = QStringLiteral(SCRATCH_DIR "/sim-%1.log").arg(++runs);
        QStringList words{QStringLiteral(HOST_SIM_PATH), QStringLiteral("--link"), ComLink};
        words << options << QStringLiteral("--hangup-after") << QStringLiteral("60");
        QString shell = stopped ? QString() : QStringLiteral("exec");
        for (const QString &word : words)
            shell += QLatin1Char(' ') + quotedForShell(word);
        shell += QStringLiteral(" </dev/null >/dev/null 2>") + quotedForShell(m_log);
        if (stopped) {
            // Each wait is bounded (400 and 1200 looks 50 ms apart), as nothing waits for
            // this shell.
            const QString log = quotedForShell(m_log);
            const QString release = quotedForShell(m_log + QStringLiteral(".release"));
            shell += QStringLiteral(" & p=$!; i=0; until grep -q 'serving on' %1 || [ $i -ge 400 ]; do sleep 0.05; "
                                    "i=$((i+1)); done; kill -STOP $p; echo 'shaker_sim: stopped' >>%1; i=0; "
                                    "until [ -e %2 ] || [ $i -ge 1200 ]; do sleep 0.05; i=$((i+1)); done; "
                                    "kill -TERM $p; kill -CONT $p; wait $p; echo 'shaker_sim: ended' >>%1")
                         .arg(log, release);
        }
        // A Linux program started from Wine: the shell gives it files for its standard
        // streams, so nothing of it holds on to ctest's output.
        std::wstring command = QStringLiteral("Z:\\bin\\sh -c \"%1\"").arg(shell).toStdWString();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process)) {
            m_why = QStringLiteral("CreateProcess failed (Error: %1)").arg(::GetLastError());
            return false;
        }
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        // Said once its link is in place (and, to be stopped, once it is).
        const QLatin1String said = stopped ? QLatin1String("shaker_sim: stopped")
                                           : QLatin1String("shaker_sim: serving on");
        if (!QTest::qWaitFor([this, said] { return account().contains(said); }, StepTimeoutMs)) {
            m_why = QStringLiteral("the simulator did not start: ") + account();
            return false;
        }
        return true;
    }

    QString m_log;
    QString m_why;
};

// What the link handed on, counted as it arrives.
struct Received
{
    QByteArray bytes;
    qsizetype lines = 0;

    explicit Received(TComPort &port)
    {
        QObject::connect(&port, &TComPort::received, &port, [this](const QByteArray &chunk, bool) {
            bytes += chunk;
            lines += chunk.count('\n');
        });
    }
};

// The line settings as GetCommState reads them back, by name.
QMap<QString, qint64> lineSettings(HANDLE handle)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb))
        return {};
    return {
        {QStringLiteral("BaudRate"), qint64(dcb.BaudRate)},
        {QStringLiteral("ByteSize"), qint64(dcb.ByteSize)},
        {QStringLiteral("Parity"), qint64(dcb.Parity)},
        {QStringLiteral("StopBits"), qint64(dcb.StopBits)},
        {QStringLiteral("fBinary"), qint64(dcb.fBinary)},
        {QStringLiteral("fOutxCtsFlow"), qint64(dcb.fOutxCtsFlow)},
        {QStringLiteral("fOutxDsrFlow"), qint64(dcb.fOutxDsrFlow)},
        {QStringLiteral("fDsrSensitivity"), qint64(dcb.fDsrSensitivity)},
        {QStringLiteral("fOutX"), qint64(dcb.fOutX)},
        {QStringLiteral("fInX"), qint64(dcb.fInX)},
        {QStringLiteral("fDtrControl"), qint64(dcb.fDtrControl)},
        {QStringLiteral("fRtsControl"), qint64(dcb.fRtsControl)},
    };
}

} // namespace

class tst_WinLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithCom1();
    void opensWithTheShakerLine();
    void lineSettings_data();
    void lineSettings();
    void missingPort_data();
    void missingPort();
    void busyPort();
    void errorCodes_data();
    void errorCodes();
    void commandArrivesByteExact_data();
    void commandArrivesByteExact();
    void floodArrivesWholeAndLogged();
    void hangUpReportedOnceAndTakenBack();
    void dropReportedToTheEventLog();
    void silentLineNotDropped();
    void writeTimeOutNoFailure();
    void longWriteCutAtTheCap();
    void portList();
    void sortPortNames_data();
    void sortPortNames();

private:
    // As the link set them, read back in opensWithTheShakerLine().
    QMap<QString, qint64> m_lineSettings;
};

void tst_WinLink::initTestCase()
{
    QVERIFY2(QFileInfo::exists(fromWindows(QStringLiteral(HOST_SIM_PATH))), HOST_SIM_PATH);
    QDir scratch(fromWindows(QStringLiteral(SCRATCH_DIR)));
    QVERIFY(scratch.removeRecursively());
    QVERIFY(scratch.mkpath(QStringLiteral(".")));
}

// The panel's start name, and where it leads on Windows.
void tst_WinLink::startsWithCom1()
{
    TComPort port;
    QCOMPARE(port.Port(), QStringLiteral("com1"));
    QCOMPARE(port.devicePath(), QStringLiteral("\\\\.\\com1"));
    QCOMPARE(stateText(port), QStringLiteral("com1 · closed"));
}

void tst_WinLink::opensWithTheShakerLine()
{
    Sim sim;
    QVERIFY2(sim.start({QStringLiteral("--flood"), QStringLiteral("1"), QStringLiteral("--exit-after-flood")}),
             qPrintable(sim.why()));
    TComPort port;
    port.setPort(Com);
    port.Open();
    QVERIFY(port.Connected());
    QVERIFY(port.Listening());
    QCOMPARE(stateText(port), QStringLiteral("COM6 · 9600 8N1 · open"));

    m_lineSettings = ::lineSettings(HANDLE(port.Handle()));
    QVERIFY2(!m_lineSettings.isEmpty(), "GetCommState failed");

    // It reads: the answer and the one record that follows it.
    Received got(port);
    port.WriteBytes(LineFormat::commandLine(u"GetLog"));
    QTRY_COMPARE_WITH_TIMEOUT(got.lines, 2, StepTimeoutMs);
    QVERIFY2(LineFormat::isStatusRecord(got.bytes), got.bytes.constData());
    port.Close();
    QCOMPARE(port.Handle(), -1);
}

// 9600 8N1, binary, no flow control of any kind, DTR and RTS held low.
void tst_WinLink::lineSettings_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("9600 baud") << QStringLiteral("BaudRate") << qint64(9600);
    QTest::newRow("8 data bits") << QStringLiteral("ByteSize") << qint64(8);
    QTest::newRow("no parity") << QStringLiteral("Parity") << qint64(NOPARITY);
    QTest::newRow("1 stop bit") << QStringLiteral("StopBits") << qint64(ONESTOPBIT);
    QTest::newRow("binary") << QStringLiteral("fBinary") << qint64(1);
    QTest::newRow("no CTS flow control") << QStringLiteral("fOutxCtsFlow") << qint64(0);
    QTest::newRow("no DSR flow control") << QStringLiteral("fOutxDsrFlow") << qint64(0);
    QTest::newRow("DSR ignored") << QStringLiteral("fDsrSensitivity") << qint64(0);
    QTest::newRow("no XON/XOFF out") << QStringLiteral("fOutX") << qint64(0);
    QTest::newRow("no XON/XOFF in") << QStringLiteral("fInX") << qint64(0);
    QTest::newRow("DTR held low") << QStringLiteral("fDtrControl") << qint64(DTR_CONTROL_DISABLE);
    QTest::newRow("RTS held low") << QStringLiteral("fRtsControl") << qint64(RTS_CONTROL_DISABLE);
}

void tst_WinLink::lineSettings()
{
    QFETCH(QString, setting);
    QFETCH(qint64, expected);
    if (m_lineSettings.isEmpty())
        QSKIP("the port did not open: see opensWithTheShakerLine");
    // Wine reads the modem lines back with TIOCMGET, which a pseudo-terminal does not have, and
    // then reports a guess of its own; the link's clearing of them is not what it shows.
    if (underWine() && (setting == QLatin1String("fDtrControl") || setting == QLatin1String("fRtsControl")))
        QSKIP("a pseudo-terminal has no modem lines, and Wine reports a guess for them");
    QVERIFY2(m_lineSettings.contains(setting), qPrintable(setting));
    QCOMPARE(m_lineSettings.value(setting), expected);
}

void tst_WinLink::missingPort_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");

    QTest::newRow("unmapped") << Unmapped << QStringLiteral("\\\\.\\COM9");
    QTest::newRow("two digits, through the device namespace") << QStringLiteral("COM12") << QStringLiteral("\\\\.\\COM12");
    QTest::newRow("device namespace given") << QStringLiteral("\\\\.\\COM15") << QStringLiteral("\\\\.\\COM15");
}

void tst_WinLink::missingPort()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    TComPort port;
    port.setPort(name);
    QCOMPARE(port.devicePath(), path);
    QSignalSpy changes(&port, &TComPort::stateChanged);
    try {
        port.Open();
        QFAIL("opened a port that is not there");
    } catch (const EComPort &error) {
        QCOMPARE(QString::fromStdString(error.what()), QStringLiteral("Unable to open com port (Error: 2)"));
        QCOMPARE(error.kind(), PortErrorKind::NoSuchPort);
    }
    QVERIFY(!port.Connected());
    QCOMPARE(changes.count(), 1);
    QCOMPARE(stateText(port),
             name + QStringLiteral(" · closed · Unable to open com port (Error: 2) · no such port: pick one in the Interface list"));
}

// A port another program holds. Any port of the machine will do, so this needs no simulator.
void tst_WinLink::busyPort()
{
    if (underWine())
        QSKIP("Wine lets a second handle open a serial port that one holds without sharing, so a busy port "
              "cannot be made here; errorCodes tells Error 5 as busy");
    TComPort holder;
    for (const QString &name : listSerialPorts()) {
        holder.setPort(name);
        try {
            holder.Open();
            break;
        } catch (const EComPort &) {
            continue; // held already, or no device behind it
        }
    }
    if (!holder.Connected())
        QSKIP("no serial port of this machine could be opened");
    TComPort port;
    port.setPort(holder.Port());
    try {
        port.Open();
        QFAIL("opened a port another program holds");
    } catch (const EComPort &error) {
        QCOMPARE(QString::fromStdString(error.what()), QStringLiteral("Unable to open com port (Error: 5)"));
        QCOMPARE(error.kind(), PortErrorKind::Busy);
    }
    QCOMPARE(stateText(port), holder.Port()
                                   + QStringLiteral(" · closed · Unable to open com port (Error: 5) · another program "
                                                    "holds the port: close the other program"));
}

// What each Windows code means to the operator, as the status line tells it.
void tst_WinLink::errorCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("hint");

    const QString noSuchPort = QStringLiteral("no such port: pick one in the Interface list");
    const QString busy = QStringLiteral("another program holds the port: close the other program");
    const QString notSerial = QStringLiteral("not a serial device: pick one in the Interface list");
    QTest::newRow("file not found") << int(ERROR_FILE_NOT_FOUND) << noSuchPort;
    QTest::newRow("path not found") << int(ERROR_PATH_NOT_FOUND) << noSuchPort;
    QTest::newRow("invalid name") << int(ERROR_INVALID_NAME) << noSuchPort;
    QTest::newRow("device removed") << int(ERROR_DEVICE_REMOVED) << noSuchPort;
    QTest::newRow("device not connected") << int(ERROR_DEVICE_NOT_CONNECTED) << noSuchPort;
    QTest::newRow("access denied: held by another program") << int(ERROR_ACCESS_DENIED) << busy;
    QTest::newRow("sharing violation") << int(ERROR_SHARING_VIOLATION) << busy;
    QTest::newRow("busy") << int(ERROR_BUSY) << busy;
    QTest::newRow("invalid function: no line settings") << int(ERROR_INVALID_FUNCTION) << notSerial;
    QTest::newRow("not supported") << int(ERROR_NOT_SUPPORTED) << notSerial;
    QTest::newRow("general failure: the message says all") << int(ERROR_GEN_FAILURE) << QString();
    QTest::newRow("invalid parameter") << int(ERROR_INVALID_PARAMETER) << QString();
}

void tst_WinLink::errorCodes()
{
    QFETCH(int, code);
    QFETCH(QString, hint);
    const EComPort error = TComPort::systemError(ComPortMessage::Open, code);
    QCOMPARE(QString::fromStdString(error.what()), QStringLiteral("Unable to open com port (Error: %1)").arg(code));
    QCOMPARE(error.osError(), code);
    QCOMPARE(portErrorHint(error.kind()), hint);
}

void tst_WinLink::commandArrivesByteExact_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("logged"); // as the simulator's account shows what it received

    QTest::newRow("GetLog") << QStringLiteral("GetLog") << QStringLiteral("GetLog");
    QTest::newRow("with an argument") << QStringLiteral("SPEED 250") << QStringLiteral("SPEED 250");
    QTest::newRow("Latin-1 letters as one byte each")
        << QStringLiteral("Drehzahl ä ö ü ß") << QStringLiteral("Drehzahl \\xe4 \\xf6 \\xfc \\xdf");
    QTest::newRow("euro sign: its low 8 bits") << QStringLiteral("€") << QStringLiteral("\\xac");
    QTest::newRow("tab, DEL and a NUL") << QStringLiteral("A\tB\x7f") + QChar(0) + QStringLiteral("C")
                                        << QStringLiteral("A\\x09B\\x7f\\x00C");
    QTest::newRow("empty line") << QString() << QString();
    QTest::newRow("256 characters") << QString(256, QLatin1Char('x')) << QString(256, QLatin1Char('x'));
}

// The command leaves the link as its bytes and one CR LF: a stray LF would show as an extra
// line received, any other byte in the line itself.
void tst_WinLink::commandArrivesByteExact()
{
    QFETCH(QString, command);
    QFETCH(QString, logged);
    Sim sim;
    QVERIFY2(sim.start({QStringLiteral("--verbose"), QStringLiteral("--flood"), QStringLiteral("1"),
                        QStringLiteral("--exit-after-flood")}),
             qPrintable(sim.why()));
    TComPort port;
    port.setPort(Com);
    port.Open();
    Received got(port);
    port.WriteBytes(LineFormat::commandLine(command));
    QTRY_COMPARE_WITH_TIMEOUT(sim.received(), QStringList{logged}, StepTimeoutMs);
    // The flood's record comes after whatever the command brought: all it sent was taken in.
    QTRY_VERIFY_WITH_TIMEOUT(got.bytes.contains("LOG;"), StepTimeoutMs);
    QCOMPARE(sim.received(), QStringList{logged});
    port.Close();
}

// 200,000 status records as fast as the line takes them, through the link, the panel's framing
// and its log writer: each arrives whole and in order, and the log holds exactly them.
void tst_WinLink::floodArrivesWholeAndLogged()
{
    Sim sim;
    QVERIFY2(sim.start({QStringLiteral("--flood"), QString::number(FloodRecords), QStringLiteral("--exit-after-flood")}),
             qPrintable(sim.why()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString logPath = dir.filePath(QStringLiteral("flood.log"));

    TComPort port;
    port.setPort(Com);
    port.Open();
    Received got(port);
    Reception reception;
    LogWriter log;
    qsizetype texts = 0;
    connect(&port, &TComPort::received, this, [&](const QByteArray &chunk, bool) {
        const Reception::Batch batch = reception.take(chunk);
        texts += batch.texts.size();
        log.write(logPath, batch.texts);
    });
    QSignalSpy failures(&port, &TComPort::failed);
    port.WriteBytes(LineFormat::commandLine(u"GetLog"));

    // The answer, then the flood.
    const qsizetype expectedLines = FloodRecords + 1;
    QTRY_VERIFY_WITH_TIMEOUT(got.lines >= expectedLines || !failures.isEmpty(), FloodTimeoutMs);
    QCOMPARE(got.lines, expectedLines);
    QCOMPARE(texts, expectedLines);
    QVERIFY2(got.bytes.endsWith("\r\n"), "the last record is cut");

    QList<QByteArray> records = got.bytes.split('\n');
    records.removeLast(); // after the last LF
    QCOMPARE(records.size(), expectedLines);
    static const QRegularExpression whole(QStringLiteral(R"(^LOG;([0-9.-]+;){14}(\d+);[^;\r]+;\r$)"));
    QByteArray expectedLog;
    qint64 sequence = -1;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QString record = QString::fromLatin1(records.at(i));
        const QRegularExpressionMatch match = whole.match(record);
        if (!match.hasMatch())
            QFAIL(qPrintable(QStringLiteral("record %1 is not whole: %2").arg(i).arg(record)));
        const qint64 number = match.captured(2).toLongLong();
        if (sequence >= 0 && number != sequence + 1)
            QFAIL(qPrintable(QStringLiteral("record %1 has number %2 after %3").arg(i).arg(number).arg(sequence)));
        sequence = number;
        LineFormat::appendLogLine(expectedLog, records.at(i));
    }

    QCOMPARE(log.stateText(), QString());
    QFile file(logPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QCOMPARE(written.size(), expectedLog.size());
    QVERIFY2(written == expectedLog, "the log differs from the records received");
    port.Close();
}

// The far end hangs up, as a USB adapter pulled out: the link says so once, the keeper waits,
// and when the simulator serves the same link again the port is taken back by itself.
void tst_WinLink::hangUpReportedOnceAndTakenBack()
{
    Sim first;
    QVERIFY2(first.start({QStringLiteral("--flood"), QStringLiteral("1"), QStringLiteral("--exit-after-flood")}),
             qPrintable(first.why()));
    TComPort port;
    port.setPort(Com);
    LinkKeeper keeper(&port);
    QStringList events;
    keeper.eventSink = [&events](const QString &line) { events << line; };
    port.Open();
    QSignalSpy failures(&port, &TComPort::failed);
    Received got(port);

    // The simulator answers, sends its one record and, once that is read, hangs up.
    port.WriteBytes(LineFormat::commandLine(u"GetLog"));
    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, StepTimeoutMs);
    QCOMPARE(got.lines, 2);
    const QString error = failures.at(0).at(0).toString();
    static const QRegularExpression readFailed(QStringLiteral(R"(^ReadFile function failed \(Error: [1-9]\d*\)$)"));
    QVERIFY2(readFailed.match(error).hasMatch(), qPrintable(error));
    QCOMPARE(port.lastError(), error);
    QCOMPARE(port.lastErrorKind(), PortErrorKind::LineDropped);
    QVERIFY(!port.Connected());
    QVERIFY(keeper.isWaiting());
    QVERIFY2(stateText(keeper).startsWith(QStringLiteral("COM6 · closed · waiting since ")), qPrintable(stateText(keeper)));

    Sim second;
    QVERIFY2(second.start({QStringLiteral("--flood"), QStringLiteral("1"), QStringLiteral("--exit-after-flood")}),
             qPrintable(second.why()));
    // The keeper's retry finds it.
    QTRY_COMPARE_WITH_TIMEOUT(keeper.state(), LinkKeeper::State::Back, LinkKeeper::RetryMs + StepTimeoutMs);
    QVERIFY(port.Connected());
    QCOMPARE(failures.count(), 1);
    QVERIFY2(stateText(keeper).startsWith(QStringLiteral("COM6 · 9600 8N1 · open · back at ")), qPrintable(stateText(keeper)));
    QCOMPARE(events.filter(QStringLiteral("link failed: ")).size(), 1);
    QCOMPARE(events.filter(QStringLiteral("link back after ")).size(), 1);

    // And it reads again.
    port.WriteBytes(LineFormat::commandLine(u"GetLog"));
    QTRY_VERIFY_WITH_TIMEOUT(got.lines >= 4, StepTimeoutMs);
    port.Close();
}

// The same hang-up with the keeper's events handed to the system as the panel hands them at its
// start: each goes to standard error and to the Application event log. What the event log was
// given is seen only from outside, under WINEDEBUG=+eventlog: check-eventlog-drop runs this case
// so and compares the two.
void tst_WinLink::dropReportedToTheEventLog()
{
    Sim sim;
    QVERIFY2(sim.start({QStringLiteral("--flood"), QStringLiteral("1"), QStringLiteral("--exit-after-flood")}),
             qPrintable(sim.why()));
    TComPort port;
    port.setPort(Com);
    LinkKeeper keeper(&port);
    reportLinkEventsToSystem(keeper);
    QVERIFY(keeper.eventSink);
    port.Open();
    QSignalSpy failures(&port, &TComPort::failed);
    port.WriteBytes(LineFormat::commandLine(u"GetLog"));
    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, StepTimeoutMs);
    QVERIFY(keeper.isWaiting());
    port.Close();
}

// A line that says nothing for many of the link's read time-outs in a row is quiet, not gone:
// each of those reads ends empty (Windows completes it with 0 bytes, Wine with ERROR_TIMEOUT,
// which once dropped a silent line under Wine after its first 50 ms).
void tst_WinLink::silentLineNotDropped()
{
    // The link's read ends after 50 ms at the latest (ReadTotalTimeoutConstant): thirty of them.
    constexpr int SilentMs = 30 * 50;
    Sim sim;
    QVERIFY2(sim.start({}), qPrintable(sim.why()));
    TComPort port;
    port.setPort(Com);
    port.Open();
    QSignalSpy failures(&port, &TComPort::failed);
    QVERIFY(failures.isValid());
    Received got(port);
    QVERIFY2(!failures.wait(SilentMs), qPrintable(port.lastError()));
    QVERIFY(port.Connected());
    QCOMPARE(got.bytes, QByteArray());

    // Still the same line: it answers.
    port.WriteBytes(LineFormat::commandLine(u"GetLog"));
    QTRY_VERIFY_WITH_TIMEOUT(got.lines >= 1, StepTimeoutMs);
    QCOMPARE(failures.count(), 0);
    port.Close();
}

// The link open on the suite's line while the simulator is stopped: nothing reads what is written
// until the fixture ends, when the link closes and the simulator is let go.
class UnreadLine
{
public:
    UnreadLine() = default;
    UnreadLine(const UnreadLine &) = delete;
    UnreadLine &operator=(const UnreadLine &) = delete;
    ~UnreadLine()
    {
        port.Close();
        if (m_started)
            QVERIFY2(m_sim.release(), qPrintable(m_sim.account()));
    }

    // False, with why(), when the simulator did not serve or the link did not open.
    bool open()
    {
        m_started = m_sim.startAndStop();
        if (!m_started) {
            m_why = m_sim.why();
            return false;
        }
        port.setPort(Com);
        port.Open();
        m_why = port.lastError();
        return port.Connected();
    }
    QString why() const { return m_why; }

    TComPort port;

private:
    Sim m_sim;
    bool m_started = false;
    QString m_why;
};

// Nothing reads the far end: the line's buffers fill, and a write waits for its time-out, 100 ms
// a byte + 1 s. Windows completes such a write with the bytes that went, and the link holds a
// write cut short for no failure; Wine ends it with ERROR_TIMEOUT, which once dropped the link.
void tst_WinLink::writeTimeOutNoFailure()
{
    UnreadLine line;
    QVERIFY2(line.open(), qPrintable(line.why()));
    TComPort &port = line.port;
    QSignalSpy failures(&port, &TComPort::failed);
    QVERIFY(failures.isValid());

    // Small pieces, so that the one that finds the buffers full waits little more than the
    // bound's second. Far more than a pseudo-terminal holds, in case none does.
    constexpr int BoundMs = 100 * 16 + 1000;
    const QByteArray piece(16, 'x');
    constexpr qint64 Enough = qint64(1) << 20;
    qint64 sent = 0;
    qint64 waitedMs = 0;
    QElapsedTimer clock;
    try {
        while (waitedMs < 1000 && sent < Enough) {
            clock.start();
            port.WriteBytes(piece);
            waitedMs = clock.elapsed();
            sent += piece.size();
        }
        QVERIFY2(waitedMs >= 1000,
                 qPrintable(QStringLiteral("no write waited for its time-out in %1 bytes").arg(sent)));
        // The buffers stay full: the next write times out whole, and again without a failure.
        clock.start();
        port.WriteBytes(piece);
        waitedMs = clock.elapsed();
    } catch (const EComPort &error) {
        QFAIL(qPrintable(
            QStringLiteral("a write after %1 bytes failed: %2").arg(sent).arg(QString::fromUtf8(error.what()))));
    }
    QVERIFY2(waitedMs >= 1000 && waitedMs < BoundMs + StepTimeoutMs, qPrintable(QString::number(waitedMs)));
    QVERIFY(port.Connected());
    QCOMPARE(failures.count(), 0);
    QCOMPARE(port.lastError(), QString());
    port.Close();
}

// Nothing reads the far end and the operator sends a long text: the write waits a few seconds at
// most (WriteCapMs), not 100 ms a byte, is no failure, and the link says how much went out.
void tst_WinLink::longWriteCutAtTheCap()
{
    UnreadLine line;
    QVERIFY2(line.open(), qPrintable(line.why()));
    TComPort &port = line.port;
    QSignalSpy failures(&port, &TComPort::failed);
    QVERIFY(failures.isValid());

    // More than the line's buffers hold (a pseudo-terminal's are about 20 KiB), even as
    // Wine hands it on: later pieces find them full.
    const QByteArray command = LineFormat::commandLine(QString(32767, QLatin1Char('x')));
    QElapsedTimer clock;
    qsizetype sent = 0;
    qint64 waitedMs = 0;
    try {
        for (int i = 0; i < 8 && waitedMs < TComPort::WriteCapMs - 500; ++i) {
            clock.start();
            sent = port.WriteBytes(command);
            waitedMs = clock.elapsed();
        }
    } catch (const EComPort &error) {
        QFAIL(qPrintable(QStringLiteral("the long write failed: %1").arg(QString::fromUtf8(error.what()))));
    }
    // The sim ends itself after a minute, which would end a write that waited on.
    QVERIFY2(waitedMs >= TComPort::WriteCapMs - 500 && waitedMs < TComPort::WriteCapMs + 7000,
             qPrintable(QString::number(waitedMs)));
    QVERIFY(sent < command.size());
    QVERIFY(port.Connected());
    QCOMPARE(failures.count(), 0);
    QCOMPARE(port.facts().writeTotal, command.size());
    QCOMPARE(port.facts().writeSent, sent);
    port.Close();
}

// The prefix's ports: COM1 (Wine's own) and the four the build maps, whether served or not.
void tst_WinLink::portList()
{
    const QStringList ports = listSerialPorts();
    if (underWine())
        QCOMPARE(ports, (QStringList{"COM1", "COM5", "COM6", "COM7", "COM8"}));
    else
        QCOMPARE(ports, ::sortPortNames(ports));

    // A listed port is known by its driver's device; one that is not there by nothing.
    const PortIdentity present = identifyPort(Com);
    QCOMPARE(present.kind, PortIdentity::Kind::Driver);
    QVERIFY(!present.where.isEmpty());
    QCOMPARE(present.text(), QStringLiteral("the driver device ") + present.where);
    QCOMPARE(identifyPort(QStringLiteral("\\\\.\\") + Com).where, present.where);
    QCOMPARE(identifyPort(Unmapped).kind, PortIdentity::Kind::None);
}

void tst_WinLink::sortPortNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("COM10 after COM2") << QStringList{"COM10", "COM2"} << QStringList{"COM2", "COM10"};
    QTest::newRow("numbers of every length") << QStringList{"COM100", "COM20", "COM3", "COM1"}
                                             << QStringList{"COM1", "COM3", "COM20", "COM100"};
    QTest::newRow("case ignored") << QStringList{"COM3", "com2", "COM10"} << QStringList{"com2", "COM3", "COM10"};
    QTest::newRow("same name but case") << QStringList{"com1", "COM1"} << QStringList{"COM1", "com1"};
    QTest::newRow("nothing") << QStringList{} << QStringList{};
}

// Numbers in order whatever the operator's locale, the C locale too.
void tst_WinLink::sortPortNames()
{
    verifyPortOrder();
}

QTEST_GUILESS_MAIN(tst_WinLink)
#include "tst_winlink.moc"
