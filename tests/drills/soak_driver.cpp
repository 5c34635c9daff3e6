// Endurance run of the panel: a device sends a status record every 10 ms for minutes on end
// while the panel polls and logs, as on a long night in the lab. Judges two things at the
// end: resident memory is flat once the receive area is full (its slope is reported), and
// the log holds every record the device sent, each once and in order (records carry a
// sequence number in field 16).
//
// The device is the simulator (--sim PATH), or, without it, a small writer of its own.
// Run by scripts/soak; not a ctest test.

#include "ErrorBoxWatcher.h"
#include "ErrorReport.h"
#include "Main.h"
#include "ResidentMemory.h"
#include "TComPort.h"

#include <QCheckBox>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int SequenceField = 16; // counted from 1, as the panel counts fields

void say(const QString &text)
{
    std::fprintf(stdout, "soak: %s\n", qPrintable(text));
    std::fflush(stdout);
}

// Runs the event loop until `done` holds or `ms` have passed; true when it held.
template <typename Pred>
bool waitFor(Pred done, int ms)
{
    QDeadlineTimer deadline(ms);
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

std::optional<quint64> sequenceOf(QByteArrayView record)
{
    const QList<QByteArray> fields = record.toByteArray().split(';');
    if (!record.startsWith("LOG;") || fields.size() <= SequenceField)
        return std::nullopt;
    bool ok = false;
    const quint64 seq = fields[SequenceField - 1].toULongLong(&ok);
    return ok ? std::optional(seq) : std::nullopt;
}

// Where the records come from, and which of them count as sent.
class Device
{
public:
    virtual ~Device() = default;
    virtual bool start(const QString &linkPath, int everyMs) = 0;
    // Stops sending; what was sent can still be read.
    virtual void pause() = 0;
    // Sequence numbers of everything sent up to the pause, in sending order.
    virtual QList<quint64> sent() = 0;
    // Records that found the line full because the panel was not reading.
    virtual qint64 refused() = 0;
    virtual void stop() = 0;
};

// The simulator, asked to log what it sends: its "-> LOG;..." lines are the record of truth.
class SimulatorDevice : public Device
{
public:
    SimulatorDevice(QString program, QString logPath) : m_program(std::move(program)), m_logPath(std::move(logPath)) {}
    ~SimulatorDevice() override { stop(); }

    bool start(const QString &linkPath, int everyMs) override
    {
        m_process.setProgram(m_program);
        m_process.setArguments({QStringLiteral("--link"), linkPath, QStringLiteral("--every"),
                                QString::number(everyMs / 1000.0, 'f', 3), QStringLiteral("--verbose")});
        m_process.setStandardOutputFile(m_logPath);
        m_process.setStandardErrorFile(m_logPath, QIODevice::Append);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        return waitFor([&] { return QFileInfo(linkPath).isSymLink() || m_process.state() != QProcess::Running; },
                       10000) &&
               m_process.state() == QProcess::Running;
    }
    void pause() override
    {
        // Stopped between announcing a record and writing it, the simulator is let go again
        // until that record arrives (see the end of main()).
        ::kill(pid_t(m_process.processId()), SIGSTOP);
    }
    void resume() { ::kill(pid_t(m_process.processId()), SIGCONT); }
    QList<quint64> sent() override
    {
        QList<quint64> out;
        for (const QByteArray &line : readLog()) {
            static constexpr QByteArrayView Prefix("shaker_sim: -> ");
            if (line.startsWith(Prefix)) {
                if (const auto seq = sequenceOf(QByteArrayView(line).sliced(Prefix.size())))
                    out.append(*seq);
            }
        }
        return out;
    }
    qint64 refused() override
    {
        qint64 n = 0;
        for (const QByteArray &line : readLog())
            n += line.startsWith("shaker_sim: -- the client is not reading");
        return n;
    }
    void stop() override
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        resume();
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QList<QByteArray> readLog() const
    {
        QFile f(m_logPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll().split('\n') : QList<QByteArray>();
    }

    QString m_program;
    QString m_logPath;
    QProcess m_process;
};

// A device of our own on a pseudo-terminal, for when there is no simulator: a thread sends a
// record on a fixed schedule and answers each GetLog with one, like the controller.
class BuiltinDevice : public Device
{
public:
    ~BuiltinDevice() override
    {
        stop();
        if (m_master >= 0)
            ::close(m_master);
    }

    bool start(const QString &linkPath, int everyMs) override
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) < 0 || ::unlockpt(m_master) < 0)
            return false;
        termios tio{};
        ::tcgetattr(m_master, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_master, TCSANOW, &tio);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        if (!QFile::link(QString::fromLocal8Bit(::ptsname(m_master)), linkPath))
            return false;
        m_thread = std::thread([this, everyMs] { run(everyMs); });
        return true;
    }
    void pause() override
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    QList<quint64> sent() override
    {
        QList<quint64> out;
        for (quint64 seq = 1; seq <= m_sequence; ++seq)
            out.append(seq);
        return out;
    }
    qint64 refused() override { return m_lineFull; }
    void stop() override { pause(); }

private:
    static qint64 nowMs()
    {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }

    void send()
    {
        // Unchanged except for the uptime and the sequence number, as an idle shaker's records.
        const quint64 seq = m_sequence + 1;
        const QByteArray record = "LOG;0;150;0;37.0;22.4;0;0;0;0;0;0;12;" + QByteArray::number(seq / 100) +
                                  ";1;" + QByteArray::number(seq) + ";1.0;\r\n";
        qsizetype done = 0;
        bool full = false;
        while (done < record.size()) {
            const ssize_t n = ::write(m_master, record.constData() + done, size_t(record.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                full = full || errno == EAGAIN;
                pollfd p{m_master, POLLOUT, 0};
                ::poll(&p, 1, 100);
            } else {
                return; // nobody holds the line any more: not sent
            }
        }
        m_lineFull += full;
        m_sequence = seq; // counted once it is on the line, whole
    }

    void run(int everyMs)
    {
        qint64 next = nowMs() + everyMs;
        QByteArray input;
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            ::poll(&p, 1, int(std::clamp<qint64>(next - nowMs(), 0, 100)));
            char buffer[256];
            ssize_t n;
            while ((n = ::read(m_master, buffer, sizeof buffer)) > 0)
                input.append(buffer, n);
            for (qsizetype lf; (lf = input.indexOf('\n')) >= 0; input.remove(0, lf + 1)) {
                if (input.left(lf).trimmed() == "GetLog")
                    send();
            }
            const qint64 now = nowMs();
            if (now >= next) {
                send();
                // Behind schedule: carry on from now rather than catch up in a burst.
                next = std::max(next + everyMs, now + 1);
            }
        }
    }

    int m_master = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<quint64> m_sequence{0};
    std::atomic<qint64> m_lineFull{0};
};

struct Sample
{
    double seconds;
    qint64 kib;
};

// Least-squares slope of resident memory over time, in KiB per minute.
double slopeKiBPerMinute(const QList<Sample> &samples)
{
    const double n = double(samples.size());
    if (n < 2)
        return 0;
    double st = 0, sm = 0, stt = 0, stm = 0;
    for (const Sample &s : samples) {
        st += s.seconds;
        sm += double(s.kib);
        stt += s.seconds * s.seconds;
        stm += s.seconds * double(s.kib);
    }
    const double denominator = n * stt - st * st;
    return denominator == 0 ? 0 : (n * stm - st * sm) / denominator * 60.0;
}

QList<quint64> loggedSequences(const QString &logPath, qint64 &otherLines)
{
    QList<quint64> out;
    otherLines = 0;
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray all = f.readAll();
    for (const QByteArray &line : all.split('\n')) {
        if (line.isEmpty())
            continue;
        if (const auto seq = sequenceOf(line))
            out.append(*seq);
        else
            ++otherLines;
    }
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    TQuarvelApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Endurance run of the operator panel against a device sending records."));
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of the run (600)."),
                                           QStringLiteral("s"), QStringLiteral("600"));
    const QCommandLineOption everyOption(QStringLiteral("every-ms"), QStringLiteral("Record interval (10)."),
                                         QStringLiteral("ms"), QStringLiteral("10"));
    const QCommandLineOption warmupOption(
        QStringLiteral("warmup"),
        QStringLiteral("Seconds left out of the memory judgement (default: until the receive area holds its "
                       "10000 lines, plus 20)."),
        QStringLiteral("s"));
    const QCommandLineOption riseOption(
        QStringLiteral("max-rise"),
        QStringLiteral("How far VmRSS may rise above its level right after the warm-up, KiB (8192)."),
        QStringLiteral("kib"), QStringLiteral("8192"));
    const QCommandLineOption simOption(QStringLiteral("sim"), QStringLiteral("The simulator to run as the device."),
                                       QStringLiteral("path"));
    const QCommandLineOption workOption(QStringLiteral("work"),
                                        QStringLiteral("Folder for the port tree, the log and the memory samples "
                                                       "(kept); a temporary one otherwise."),
                                        QStringLiteral("dir"));
    parser.addOptions({secondsOption, everyOption, warmupOption, riseOption, simOption, workOption});
    parser.process(app);

    const int seconds = parser.value(secondsOption).toInt();
    const int everyMs = parser.value(everyOption).toInt();
    const qint64 maxRise = parser.value(riseOption).toLongLong();
    const int warmup = parser.isSet(warmupOption) ? parser.value(warmupOption).toInt() : 10000 * everyMs / 1000 + 20;
    if (seconds <= 0 || everyMs <= 0) {
        say(QStringLiteral("--seconds and --every-ms need positive numbers"));
        return 2;
    }

    QTemporaryDir temporary;
    const QString work = parser.isSet(workOption) ? parser.value(workOption) : temporary.path();
    QDir(work).mkpath(QStringLiteral("dev"));
    QDir(work).mkpath(QStringLiteral("sys/class/tty"));
    const QString link = QDir(work).filePath(QStringLiteral("dev/com1"));
    const QString logPath = QDir(work).filePath(QStringLiteral("log.csv"));
    QFile::remove(link);
    QFile::remove(logPath);

    std::unique_ptr<Device> device;
    if (parser.isSet(simOption))
        device = std::make_unique<SimulatorDevice>(parser.value(simOption), QDir(work).filePath(QStringLiteral("sim.log")));
    else
        device = std::make_unique<BuiltinDevice>();
    if (!device->start(link, everyMs)) {
        say(QStringLiteral("the device did not start on %1").arg(link));
        return 2;
    }
    say(QStringLiteral("%1 s, a record every %2 ms from %3, log %4")
            .arg(seconds)
            .arg(everyMs)
            .arg(parser.isSet(simOption) ? parser.value(simOption) : QStringLiteral("the built-in writer"), logPath));

    ErrorBoxWatcher watcher;
    TQuarvel form(nullptr, work);
    form.show();
    form.svLogdata.FileName = logPath;
    form.chkbxSaveLog->setChecked(true);
    form.chkbxLogdata->setChecked(true);
    form.edtLogCyle->setText(QStringLiteral("1"));
    form.edtLogCyleExit();
    form.edtOutput->setText(QStringLiteral("GetLog"));
    try {
        form.btnSend->click(); // opens the link
    } catch (const std::exception &error) {
        say(QStringLiteral("the panel could not open the line: %1").arg(QString::fromUtf8(error.what())));
        return 2;
    }

    QList<Sample> samples;
    QFile sampleFile(QDir(work).filePath(QStringLiteral("memory.csv")));
    sampleFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream sampleOut(&sampleFile);
    sampleOut << "seconds,vmrss_kib\n";
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const Sample s{clock.elapsed() / 1000.0, residentKiB()};
        samples.append(s);
        sampleOut << QString::number(s.seconds, 'f', 1) << ',' << s.kib << '\n';
        sampleOut.flush();
        if (samples.size() % 60 == 0)
            say(QStringLiteral("%1 s: VmRSS %2 KiB").arg(int(s.seconds)).arg(s.kib));
    });
    sampler.start(1000);
    waitFor([] { return false; }, seconds * 1000);
    sampler.stop();
    const int errorsDuringRun = int(watcher.reports.size());

    // The device stops; the panel reads what is still on the line.
    device->pause();
    qint64 otherLines = 0;
    const auto logSize = [&] { return QFileInfo(logPath).size(); };
    for (qint64 size = -1; size != logSize();) {
        size = logSize();
        waitFor([] { return false; }, 1000);
    }
    QList<quint64> sent = device->sent();
    QList<quint64> logged = loggedSequences(logPath, otherLines);
    if (auto *sim = dynamic_cast<SimulatorDevice *>(device.get());
        sim && !sent.isEmpty() && !logged.contains(sent.last())) {
        // Stopped between announcing a record and writing it: let it finish that one.
        sim->resume();
        waitFor([&] { return loggedSequences(logPath, otherLines).contains(sent.last()); }, 10000);
        sim->pause();
        logged = loggedSequences(logPath, otherLines);
    }
    form.ComPort1->Close();
    const qint64 refused = device->refused();
    device->stop();

    // Everything announced up to the pause must be in the log, once and in order; what the
    // simulator sent after being let go again is not judged.
    const quint64 lastJudged = sent.isEmpty() ? 0 : sent.last();
    QList<quint64> judged;
    for (quint64 seq : logged) {
        if (seq <= lastJudged)
            judged.append(seq);
    }
    qsizetype firstDifference = 0;
    while (firstDifference < std::min(sent.size(), judged.size()) && sent[firstDifference] == judged[firstDifference])
        ++firstDifference;

    QList<Sample> flat;
    for (const Sample &s : samples) {
        if (s.seconds >= warmup)
            flat.append(s);
    }
    const double slope = slopeKiBPerMinute(flat);
    // The level the run starts from: the median of the first half minute after the warm-up.
    QList<qint64> start;
    for (const Sample &s : flat) {
        if (s.seconds < warmup + 30)
            start.append(s.kib);
    }
    std::sort(start.begin(), start.end());
    const qint64 level = start.isEmpty() ? 0 : start[start.size() / 2];
    qint64 high = level;
    for (const Sample &s : flat)
        high = std::max(high, s.kib);

    bool ok = true;
    const auto judge = [&](bool good, const QString &text) {
        say((good ? QStringLiteral("ok    ") : QStringLiteral("FAIL  ")) + text);
        ok = ok && good;
    };
    judge(sent.size() == judged.size() && firstDifference == sent.size(),
          QStringLiteral("records sent %1, logged %2%3")
              .arg(sent.size())
              .arg(judged.size())
              .arg(firstDifference < std::max(sent.size(), judged.size())
                       ? QStringLiteral(", first difference at record %1 (sent %2, logged %3)")
                             .arg(firstDifference)
                             .arg(firstDifference < sent.size() ? QString::number(sent[firstDifference]) : QStringLiteral("-"))
                             .arg(firstDifference < judged.size() ? QString::number(judged[firstDifference]) : QStringLiteral("-"))
                       : QString()));
    judge(otherLines == 0, QStringLiteral("log lines that are no whole record: %1").arg(otherLines));
    judge(refused == 0, QStringLiteral("records that found the line full because the panel did not read: %1")
                            .arg(refused));
    judge(errorsDuringRun == 0, QStringLiteral("error reports during the run: %1 %2")
                                    .arg(errorsDuringRun)
                                    .arg(watcher.texts().join(QStringLiteral(" | "))));
    if (flat.size() < 60) {
        judge(false, QStringLiteral("memory: only %1 samples after the %2 s warm-up; run longer")
                         .arg(flat.size())
                         .arg(warmup));
    } else {
        // Flat means staying within a band, not a fitted line near zero: with the receive area
        // full, measured runs swing by up to about 4 MiB over several minutes and come back
        // down, which a line fitted to a short run reads as a steep slope. A leak leaves the
        // band sooner or later; the slope is reported to show how soon.
        judge(high - level <= maxRise,
              QStringLiteral("memory after %1 s: VmRSS from %2 KiB rose at most %3 KiB (limit %4); fitted slope "
                             "%5 KiB/min over %6 samples")
                  .arg(warmup)
                  .arg(level)
                  .arg(high - level)
                  .arg(maxRise)
                  .arg(slope, 0, 'f', 1)
                  .arg(flat.size()));
    }
    say(QStringLiteral("samples in %1").arg(sampleFile.fileName()));
    return ok ? 0 : 1;
}
