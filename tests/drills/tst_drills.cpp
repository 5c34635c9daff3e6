// Fault drills: the panel receives and logs while something goes wrong around it, the way it
// goes wrong in a laboratory: the cable is pulled mid-record, another program grabs the port,
// the log folder disappears, the disk fills up, a device on the wrong baud rate floods the
// line. Each drill ends with the operator's proof that the panel works again (a command out,
// its answer in view and log), and with the log holding everything received, except where
// losing it is the decided behaviour and the status bar says so.

#include "app/ProcessSetup.h"
#include "device/LineFormat.h"
#include "ErrorBoxWatcher.h"
#include "FileSizeLimit.h"
#include "main/Main.h"
#include "main/status/ErrorReport.h"
#include "main/status/LinkNotice.h"
#include "main/TComComboBox.h"
#include "PanelFixture.h"
#include "PortPlug.h"
#include "PtyPair.h"
#include "ResidentMemory.h"
#include "serial/TComPort.h"
#include "TempTree.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <memory>
#include <optional>

#include <poll.h>
#include <sys/ioctl.h>

namespace {

using LineFormat::MaxPending;

const QByteArray Record1("LOG;1;1200;1198;37.2;0;0;1;3;540;0;0;0;0;1;0;\r\n");
const QByteArray Record2("LOG;0;150;148;37.0;22.4;0;0;0;0;0;0;12;3600;1;41;1.0;\r\n");
const QByteArray Record3("LOG;0;0;0;37.0;22.5;0;0;0;0;1;1;12;3602;0;43;1.0;\r\n");
// What a device sends first when it is back: field 11, the alarm, is on.
const QByteArray AlarmRecord("LOG;0;0;0;0;0;0;0;0;0;1;1;0;0;0;\r\n");
const QByteArray Answer("LOG;1;150;150;37.0;22.6;2;1;118;120;0;0;12;3603;1;44;1.0;\r\n");

QString shown(const QByteArray &record)
{
    return QString::fromLatin1(record.chopped(2));
}

// The colour at a lamp's centre as it is painted now.
QColor paintedColour(QWidget *lamp)
{
    const QImage image = lamp->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The panel on a pseudo-terminal under the start name com1, with a second line ttyB to change
// to, its link opened by a first send and every received text logged to a file of its tree.
struct Drill : PanelFixture
{
    PtyPair &other;
    PortPlug plug{tree, pty};

    Drill() : PanelFixture({.extraPorts = {QStringLiteral("ttyB")}}), other(port(QStringLiteral("ttyB")))
    {
        logTo(logPath());
        send(QStringLiteral("GetLog"));
        pty.read(8);
    }

    QString logFile() const { return form->svLogdata.FileName; }
    QByteArray log() const { return contents(logFile()); }
    void choose(const QString &name) { choosePort(*form, name); }
    // The device is plugged in again: a new line under the same name.
    void replug() { QVERIFY(plug.plugIn(QStringLiteral("com1"))); }
};

// The operator's proof that the panel works: a command goes out on `line`, and its answer
// shows in the receive area and lands in the log after everything logged before.
void expectUsable(Drill &f, PtyPair &line)
{
    const qint64 before = QFileInfo(f.logFile()).size();
    f.send(QStringLiteral("GetLog"));
    QCOMPARE(line.read(8), QByteArray("GetLog\r\n"));
    QVERIFY(line.write(Answer));
    QTRY_COMPARE(QFileInfo(f.logFile()).size(), before + Answer.size());
    QFile log(f.logFile());
    QVERIFY(log.open(QIODevice::ReadOnly) && log.seek(before));
    QCOMPARE(log.readAll(), Answer);
    QTRY_VERIFY(f.form->mmInput->toPlainText().endsWith(shown(Answer))); // within a refresh period
}

// Bytes waiting on a descriptor, waited for until `count` have arrived, without letting the
// panel's event loop read them.
int waitingOn(int fd, int count)
{
    QDeadlineTimer deadline(10000);
    int waiting = 0;
    while (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting < count && !deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 10);
    }
    return waiting;
}

// Under AddressSanitizer freed blocks wait in its quarantine on purpose, so resident memory
// says nothing about what the panel keeps.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ResidentMemoryMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ResidentMemoryMeaningful = false;
#else
constexpr bool ResidentMemoryMeaningful = true;
#endif
#else
constexpr bool ResidentMemoryMeaningful = true;
#endif

// The log as the receive path must write it, worked out from the received stream byte by
// byte: a line per LF, however long, CR and LF left out of the line.
class LogModel
{
public:
    void feed(QByteArrayView bytes)
    {
        QByteArray out;
        out.reserve(bytes.size() + 4);
        for (const char c : bytes) {
            if (c == '\n')
                out.append("\r\n", 2);
            else if (c != '\r')
                out.append(c);
        }
        m_size += out.size();
        m_hash.addData(out);
    }
    qint64 size() const { return m_size; }
    QByteArray hash() const { return m_hash.result(); }

private:
    qint64 m_size = 0;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return QByteArray("<unreadable>");
    return hash.result();
}

// A received stream: head, then `noise` pseudo-random bytes holding neither LF nor CR (so no
// byte of them is left out of the log), then tail. Made piece by piece, the same on every
// pass, so 100 MB of it never sits in memory.
struct StreamPlan
{
    QByteArray head;
    qint64 noise = 0;
    QByteArray tail;

    template <typename Use>
    void forEachPiece(Use use) const
    {
        use(QByteArrayView(head));
        quint32 state = 0x2545F491;
        QByteArray piece;
        for (qint64 left = noise; left > 0; left -= piece.size()) {
            piece.resize(qsizetype(std::min<qint64>(left, 1024 * 1024)));
            for (char &c : piece) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                c = char(state >> 24);
                if (c == '\n' || c == '\r')
                    c = char(c ^ 0x40);
            }
            use(QByteArrayView(piece));
        }
        use(QByteArrayView(tail));
    }
};

qint64 noiseBytesFromEnvironment()
{
    // 100 MB, where memory is judged. Under AddressSanitizer it is not, and the same amount
    // takes minutes, so a few MB keep that run short; QUARVEL_DRILL_NOISE_MB sets any size.
    bool ok = false;
    const qint64 mb = qEnvironmentVariable("QUARVEL_DRILL_NOISE_MB").toLongLong(&ok);
    return (ok && mb > 0 ? mb : ResidentMemoryMeaningful ? 100 : 8) * 1000 * 1000;
}

} // namespace

Q_DECLARE_METATYPE(StreamPlan)

class TestDrills : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpProcess(); }
    void hangUpMidRecord_data();
    void hangUpMidRecord();
    void portTakenBeforeReopen();
    void logTargetFailsAndRecovers_data();
    void logTargetFailsAndRecovers();
    void largeReceptions_data();
    void largeReceptions();
};

void TestDrills::hangUpMidRecord_data()
{
    QTest::addColumn<QByteArray>("begun"); // what of a record came before the hang-up
    QTest::newRow("inside a field") << Record2.left(8);
    QTest::newRow("between CR and LF") << Record2.chopped(1);
    QTest::newRow("right after the previous record") << QByteArray();
    // Its first 64 KiB were shown and logged as the beginning of a line.
    QTest::newRow("inside a long record") << QByteArray(MaxPending + 100, 'x');
}

void TestDrills::hangUpMidRecord()
{
    QFETCH(QByteArray, begun);
    ErrorBoxWatcher watcher;
    Drill f;
    QVERIFY(f.pty.write(Record1 + begun));
    QTRY_COMPARE(f.form->reception.strRxBuffer, begun.right(begun.size() % MaxPending));
    QTRY_VERIFY(f.log().startsWith(Record1));

    f.pty.closeMaster(); // the device is power-cycled
    QTRY_VERIFY(f.form->linkNotice->isVisible()); // told in the window, in no box
    QVERIFY2(f.form->linkNotice->stateText().contains(QStringLiteral(" · ReadFile function failed (Error: 5)")),
             qPrintable(f.form->linkNotice->stateText()));
    QVERIFY(!f.form->ComPort1->Connected());
    // The drop ended the record: nothing of it waits to be joined to what comes next.
    QVERIFY(f.form->reception.strRxBuffer.isEmpty());
    const QString cutShort = QStringLiteral(" · 1 record cut short by a drop");
    QCOMPARE(f.form->lblLinkState->text().contains(cutShort), !begun.isEmpty());
    QTRY_COMPARE(f.log(), Record1); // a long record's begun line is taken back out

    f.replug();
    f.send(QStringLiteral("GetLog")); // reopens under the same name
    QCOMPARE(f.pty.read(8), QByteArray("GetLog\r\n"));
    // A device that was power-cycled starts afresh: its first record reports an alarm.
    QVERIFY(f.pty.write(AlarmRecord));
    QTRY_COMPARE(f.log(), Record1 + AlarmRecord);
    QTRY_COMPARE(paintedColour(f.form->led1), LampColour::Alarm);
    QVERIFY(f.form->reception.strRxBuffer.isEmpty());
    QTRY_VERIFY(f.form->mmInput->toPlainText().endsWith(shown(AlarmRecord))); // within a refresh period

    expectUsable(f, f.pty);
    QCOMPARE(watcher.reports.size(), 0);
}

void TestDrills::portTakenBeforeReopen()
{
    ErrorBoxWatcher watcher;
    Drill f;
    TComPort holder; // another program holds ttyB
    holder.setPort(f.other.slavePath());
    QVERIFY_THROWS_NO_EXCEPTION(holder.Open());

    // Bytes are still waiting on com1, unread, when the operator picks ttyB.
    const QByteArray waiting = Record1 + Record2.left(10);
    QVERIFY(f.pty.write(waiting));
    QCOMPARE(waitingOn(f.form->ComPort1->Handle(), int(waiting.size())), int(waiting.size()));
    f.choose(QStringLiteral("ttyB"));
    QTRY_COMPARE(watcher.texts(), QStringList{"Unable to open com port (Error: 16)"});
    QVERIFY(!f.form->ComPort1->Connected());
    // The old line's last whole record was taken in before it was let go; its half record
    // ended with it.
    QCOMPARE(f.log(), Record1);
    QVERIFY(f.form->reception.strRxBuffer.isEmpty());

    holder.Close(); // the other program lets go
    f.send(QStringLiteral("GetLog"));
    QCOMPARE(f.other.read(8), QByteArray("GetLog\r\n"));
    QVERIFY(f.other.write(AlarmRecord)); // the new port's first text is a record of its own
    QTRY_COMPARE(f.log(), Record1 + AlarmRecord);
    QTRY_COMPARE(paintedColour(f.form->led1), LampColour::Alarm);

    expectUsable(f, f.other);
    QCOMPARE(watcher.reports.size(), 1);
}

namespace {
enum class LogFault { FolderMovedAway, FolderDeleted, DiskFull };
}

void TestDrills::logTargetFailsAndRecovers_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("kept"); // the log file at the end
    // Record1 before the fault, Record2 during it, Record3 begun during it and ended after.
    QTest::newRow("folder moved away and back: appended after what it held")
        << int(LogFault::FolderMovedAway) << "No such file or directory" << Record1 + Record3;
    QTest::newRow("folder deleted and made again: a new file")
        << int(LogFault::FolderDeleted) << "No such file or directory" << Record3;
    QTest::newRow("disk full (a file-size limit), then room again")
        << int(LogFault::DiskFull) << "File too large" << Record1 + Record3;
}

void TestDrills::logTargetFailsAndRecovers()
{
    QFETCH(int, fault);
    QFETCH(QString, reason);
    QFETCH(QByteArray, kept);
    Drill f;
    const QString folder = f.tree.path(QStringLiteral("logs"));
    const QString away = f.tree.path(QStringLiteral("logs.away"));
    const QString good = f.tree.path(QStringLiteral("logs/log.csv"));
    QVERIFY(QDir().mkpath(folder));
    std::optional<FileSizeLimit> full;
    f.logTo(good);
    QVERIFY(f.pty.write(Record1));
    QTRY_COMPARE(f.log(), Record1);

    switch (LogFault(fault)) {
    case LogFault::FolderMovedAway: QVERIFY(QDir().rename(folder, away)); break;
    case LogFault::FolderDeleted: QVERIFY(QDir(folder).removeRecursively()); break;
    case LogFault::DiskFull: full.emplace(QFileInfo(good).size()); break;
    }
    const QString failing = f.logFile();
    QVERIFY(f.pty.write(Record2 + Record3.left(12)));
    QTRY_COMPARE(f.form->reception.strRxBuffer, Record3.left(12));
    // Record2 is not in any file: the decided behaviour, and the status bar must say so while
    // the operator still sees the record on screen.
    QTRY_VERIFY(f.form->mmInput->toPlainText().endsWith(shown(Record2)));
    const QString state = f.form->lblLogState->text();
    QVERIFY2(state.contains(failing) && state.contains(reason), qPrintable(state));

    switch (LogFault(fault)) {
    case LogFault::FolderMovedAway: QVERIFY(QDir().rename(away, folder)); break;
    case LogFault::FolderDeleted: QVERIFY(QDir().mkpath(folder)); break;
    case LogFault::DiskFull: full.reset(); break;
    }
    QVERIFY(f.pty.write(Record3.mid(12)));
    QTRY_COMPARE(PanelFixture::contents(good), kept);
    // The operator learns that the log has a gap, and of how many records.
    QVERIFY2(f.form->lblLogState->text().startsWith(QStringLiteral("Log resumed at ")) &&
                 f.form->lblLogState->text().contains(QStringLiteral(" after 1 record lost since ")),
             qPrintable(f.form->lblLogState->text()));

    expectUsable(f, f.pty);
}

void TestDrills::largeReceptions_data()
{
    QTest::addColumn<StreamPlan>("stream");
    QTest::addColumn<qint64>("logSize");

    // A device on the wrong baud rate: nothing but noise, then at last an LF.
    const qint64 noise = noiseBytesFromEnvironment();
    QTest::newRow(qPrintable(QStringLiteral("%1 bytes of noise without line ends").arg(noise)))
        << StreamPlan{{}, noise, "\n"} << noise + 2;

    // One record of 1 MiB: received in pieces of MaxPending, logged on one line.
    QByteArray huge = Record1.chopped(2);
    for (int i = 0; huge.size() < 1024 * 1024; ++i)
        huge += QByteArray::number(i) + ';';
    huge.truncate(1024 * 1024);
    QTest::newRow("record of 1 MiB") << StreamPlan{huge, 0, "\r\n"} << qint64(huge.size() + 2);

    // Every byte value in one record: its LF ends a text early, its CR is left out of the log.
    QByteArray all("LOG;");
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    all += ";\r\n";
    // Four line-end bytes left out (LF, CR, and the final CR LF), two CR LF written.
    QTest::newRow("all 256 byte values in one record") << StreamPlan{all, 0, {}} << qint64(all.size());
}

void TestDrills::largeReceptions()
{
    QFETCH(StreamPlan, stream);
    QFETCH(qint64, logSize);
    Drill f;
    LogModel expected;
    stream.forEachPiece([&](QByteArrayView piece) { expected.feed(piece); });
    QCOMPARE(expected.size(), logSize);

    const qint64 baseKiB = residentKiB();
    qint64 peakKiB = baseKiB;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, [&] { peakKiB = std::max(peakKiB, residentKiB()); });
    sampler.start(20);
    bool written = true;
    stream.forEachPiece([&](QByteArrayView piece) {
        written = written && f.pty.write(piece.toByteArray());
        peakKiB = std::max(peakKiB, residentKiB());
    });
    QVERIFY(written);
    // Generous for a loaded machine (about 1 s per MB under AddressSanitizer here), yet a log
    // that stays short does not hold the run up for long.
    const int patienceMs = int(30000 + logSize / 500);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(f.logFile()).size() >= logSize, patienceMs);
    sampler.stop();
    peakKiB = std::max(peakKiB, residentKiB());

    QCOMPARE(QFileInfo(f.logFile()).size(), logSize);
    QVERIFY(fileHash(f.logFile()) == expected.hash());
    QVERIFY(f.form->reception.strRxBuffer.isEmpty());
    expectUsable(f, f.pty);
    if (QTest::currentTestFailed())
        return;

    const QString growth = QStringLiteral("resident memory grew by %1 kB; the receive area holds %2 characters")
                               .arg(peakKiB - baseKiB)
                               .arg(f.form->mmInput->document()->characterCount());
    if (ResidentMemoryMeaningful)
        QVERIFY2(peakKiB - baseKiB < 100 * 1000, qPrintable(growth));
    else
        qInfo("%s (not judged under AddressSanitizer)", qPrintable(growth));
}

QUARVEL_TEST_MAIN(TestDrills)
#include "tst_drills.moc"
