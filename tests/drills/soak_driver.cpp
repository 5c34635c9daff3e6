// Endurance run of the panel: a device sends a status record every 10 ms for minutes on end
// while the panel polls and logs, as on a long night in the lab. Judges two things at the
// end: resident memory is flat once the receive area is full (its slope is reported), and
// the log holds every record the device sent, each once and in order (records carry a
// sequence number in field 16).
//
// With --outages N the simulator is killed N times during the run and started again after
// --outage-seconds: the panel must take the line back by itself, and the log must hold every
// record each simulator run sent while the line was up. Reported per outage: the time from
// the port's return to the panel's first poll, and the CPU the panel used while waiting.
// Memory is not judged then (the run is too broken up for a level to mean anything).
//
// The device is the simulator (--sim PATH), or, without it, a small writer of its own.
// Run by scripts/soak; not a ctest test.

#include "ErrorReport.h"
#include "LinkKeeper.h"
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
#include <QAbstractButton>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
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
#include <sys/stat.h>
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

// Runs the event loop for `ms` without waking in between for anything of its own, so the
// panel's own wake-ups are all there is to measure.
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

qint64 cpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

qint64 realtimeUs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Answers the error report like an operator, woken by the box's appearance rather than by a
// timer, so an idle panel stays idle.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer() { qApp->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                texts << box->text();
                QMetaObject::invokeMethod(box, [box] { box->button(QMessageBox::Ok)->click(); }, Qt::QueuedConnection);
            }
        }
        return false;
    }
};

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
    // Each run logs to its own file: sim.log, sim-2.log, sim-3.log, ...
    SimulatorDevice(QString program, QString logBase) : m_program(std::move(program)), m_logBase(std::move(logBase)) {}
    ~SimulatorDevice() override { stop(); }

    bool start(const QString &linkPath, int everyMs) override
    {
        if (m_logs.isEmpty()) {
            m_logPath = m_logBase;
        } else {
            const QString stem = m_logBase.endsWith(QLatin1String(".log")) ? m_logBase.chopped(4) : m_logBase;
            m_logPath = stem + QStringLiteral("-%1.log").arg(m_logs.size() + 1);
        }
        m_logs << m_logPath;
        m_linkPath = linkPath;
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
    // Everything every run so far announced, run after run.
    QList<quint64> sent() override
    {
        QList<quint64> out;
        for (const QString &log : std::as_const(m_logs))
            out += announced(log);
        return out;
    }
    QList<quint64> sentThisRun() const { return announced(m_logPath); }
    qint64 refused() override
    {
        qint64 n = 0;
        for (const QString &log : std::as_const(m_logs)) {
            for (const QByteArray &line : readLog(log))
                n += line.startsWith("shaker_sim: -- the client is not reading");
        }
        return n;
    }
    // The device is gone at once, as when it is switched off: its node first (as udev removes
    // it; a link left dangling could come to name someone else's pseudo-terminal), then the
    // process, with no chance to finish anything.
    void kill()
    {
        QFile::remove(m_linkPath);
        m_process.kill();
        m_process.waitForFinished(10000);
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
    static QList<QByteArray> readLog(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().split('\n') : QList<QByteArray>();
    }
    static QList<quint64> announced(const QString &log)
    {
        QList<quint64> out;
        for (const QByteArray &line : readLog(log)) {
            static constexpr QByteArrayView Prefix("shaker_sim: -> ");
            if (line.startsWith(Prefix)) {
                if (const auto seq = sequenceOf(QByteArrayView(line).sliced(Prefix.size())))
                    out.append(*seq);
            }
        }
        return out;
    }

    QString m_program;
    QString m_logBase;
    QString m_logPath;
    QString m_linkPath;
    QStringList m_logs;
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

// Waits until the log has not grown for half a second.
void settleLog(const QString &logPath)
{
    const auto logSize = [&] { return QFileInfo(logPath).size(); };
    for (qint64 size = -1; size != logSize();) {
        size = logSize();
        waitFor([] { return false; }, 500);
    }
}

// Stops the simulator with the last record it announced in the log. One it had announced but
// not yet written when it was stopped is let out first, and so on until the two agree. False
// when they never did.
bool drainSimulator(SimulatorDevice &sim, const QString &logPath)
{
    qint64 otherLines = 0;
    for (int round = 0; round < 20; ++round) {
        sim.pause();
        settleLog(logPath);
        const QList<quint64> announced = sim.sentThisRun();
        const QList<quint64> logged = loggedSequences(logPath, otherLines);
        if (announced.isEmpty() || (!logged.isEmpty() && logged.last() == announced.last()))
            return true;
        sim.resume();
        waitFor([&] { return loggedSequences(logPath, otherLines).endsWith(announced.last()); }, 5000);
    }
    return false;
}

struct OutageFigures
{
    qint64 waitedMs = 0;
    qint64 cpuMs = 0;
    double backToPollMs = -1; // -1: the panel never polled again
};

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
    const QCommandLineOption outagesOption(
        QStringLiteral("outages"),
        QStringLiteral("Kill the simulator this many times, evenly spread over the run, and start it again (0)."),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption outageSecondsOption(QStringLiteral("outage-seconds"),
                                                 QStringLiteral("How long each outage lasts (5)."), QStringLiteral("s"),
                                                 QStringLiteral("5"));
    parser.addOptions({secondsOption, everyOption, warmupOption, riseOption, simOption, workOption, outagesOption,
                       outageSecondsOption});
    parser.process(app);

    const int seconds = parser.value(secondsOption).toInt();
    const int everyMs = parser.value(everyOption).toInt();
    const qint64 maxRise = parser.value(riseOption).toLongLong();
    const int warmup = parser.isSet(warmupOption) ? parser.value(warmupOption).toInt() : 10000 * everyMs / 1000 + 20;
    const int outageCount = parser.value(outagesOption).toInt();
    const int outageSeconds = parser.value(outageSecondsOption).toInt();
    if (seconds <= 0 || everyMs <= 0 || outageCount < 0 || outageSeconds <= 0) {
        say(QStringLiteral("--seconds, --every-ms and --outage-seconds need positive numbers, --outages one >= 0"));
        return 2;
    }
    if (outageCount > 0 && !parser.isSet(simOption)) {
        say(QStringLiteral("--outages needs the simulator (--sim)"));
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

    BoxAnswerer watcher;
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

    auto *sim = dynamic_cast<SimulatorDevice *>(device.get());
    // Taken after the window's own handler, which has sent the first poll by then.
    qint64 firstPollUs = 0;
    QObject::connect(form.linkKeeper, &LinkKeeper::reopened, [&] { firstPollUs = realtimeUs(); });
    QList<OutageFigures> outages;
    bool drained = true;
    for (int k = 1; k <= outageCount; ++k) {
        waitFor([] { return false; }, int(qint64(seconds) * 1000 * k / (outageCount + 1) - clock.elapsed()));
        say(QStringLiteral("outage %1 of %2: the simulator is killed for %3 s").arg(k).arg(outageCount).arg(outageSeconds));
        // Everything it announced is on the line and in the log first, so "sent while the
        // line was up" is exactly what it announced.
        drained = drainSimulator(*sim, logPath) && drained;
        sim->kill();
        waitFor([&] { return form.linkKeeper->isWaiting() && watcher.texts.size() >= k; }, 10000);

        OutageFigures figures;
        const qint64 cpuBefore = cpuMs();
        QElapsedTimer waited;
        waited.start();
        idleFor(outageSeconds * 1000);
        figures.cpuMs = cpuMs() - cpuBefore;
        figures.waitedMs = waited.elapsed();

        firstPollUs = 0;
        if (!sim->start(link, everyMs)) {
            say(QStringLiteral("the simulator did not start again"));
            return 2;
        }
        struct stat linkStat{};
        ::lstat(QFile::encodeName(link).constData(), &linkStat);
        const qint64 backUs = qint64(linkStat.st_mtim.tv_sec) * 1000000 + linkStat.st_mtim.tv_nsec / 1000;
        if (waitFor([&] { return firstPollUs != 0; }, 10000))
            figures.backToPollMs = (firstPollUs - backUs) / 1000.0;
        say(QStringLiteral("outage %1: CPU while waiting %2 ms in %3 s; port back -> first poll %4 ms; %5")
                .arg(k)
                .arg(figures.cpuMs)
                .arg(figures.waitedMs / 1000.0, 0, 'f', 1)
                .arg(figures.backToPollMs, 0, 'f', 1)
                .arg(form.lblLinkState->text()));
        outages << figures;
    }
    waitFor([] { return false; }, int(qint64(seconds) * 1000 - clock.elapsed()));
    sampler.stop();
    const QStringList errorsDuringRun = watcher.texts;

    // The device stops; the panel reads what is still on the line.
    qint64 otherLines = 0;
    if (sim) {
        drained = drainSimulator(*sim, logPath) && drained;
    } else {
        device->pause();
        settleLog(logPath);
    }
    const QList<quint64> sent = device->sent();
    const QList<quint64> judged = loggedSequences(logPath, otherLines);
    form.ComPort1->Close();
    const qint64 refused = device->refused();
    device->stop();

    // Everything announced must be in the log, once and in order.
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
    if (!drained)
        judge(false, QStringLiteral("the simulator never stopped with its last announced record in the log"));
    // One report per outage, with the text operators know; failed retries open none.
    const QStringList expectedErrors(outageCount, QStringLiteral("ReadFile function failed (Error: 5)"));
    judge(errorsDuringRun == expectedErrors,
          QStringLiteral("error reports during the run: %1 (%2 expected) %3")
              .arg(errorsDuringRun.size())
              .arg(expectedErrors.size())
              .arg(errorsDuringRun.join(QStringLiteral(" | "))));
    if (outageCount > 0) {
        QList<double> backTimes;
        qint64 cpu = 0, waitedMs = 0;
        for (const OutageFigures &o : std::as_const(outages)) {
            backTimes << o.backToPollMs;
            cpu += o.cpuMs;
            waitedMs += o.waitedMs;
        }
        std::sort(backTimes.begin(), backTimes.end());
        judge(backTimes.first() >= 0,
              QStringLiteral("the panel took the line back after each of %1 outages").arg(outageCount));
        say(QStringLiteral("port back -> first poll: median %1 ms, worst %2 ms over %3 outages")
                .arg(backTimes[backTimes.size() / 2], 0, 'f', 1)
                .arg(backTimes.last(), 0, 'f', 1)
                .arg(outageCount));
        say(QStringLiteral("CPU while waiting: %1 ms in %2 s (%3 ms per minute)")
                .arg(cpu)
                .arg(waitedMs / 1000.0, 0, 'f', 1)
                .arg(waitedMs > 0 ? cpu * 60000.0 / waitedMs : 0, 0, 'f', 1));
        say(QStringLiteral("memory: not judged in an outage drill"));
    } else if (flat.size() < 60) {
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
