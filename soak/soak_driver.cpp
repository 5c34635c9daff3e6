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
// The device is the simulator built with the panel (--sim PATH for another).
// Run by scripts/soak; not a ctest test.

#include "main/Main.h"
#include "main/status/ErrorReport.h"
#include "PanelFixture.h"
#include "ProcessCpu.h"
#include "ResidentMemory.h"
#include "serial/LinkKeeper.h"
#include "serial/TComPort.h"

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
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>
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

// The simulator, asked to log what it sends: its "-> LOG;..." lines are the record of truth.
class SimulatorDevice
{
public:
    // Each run logs to its own file: sim.log, sim-2.log, sim-3.log, ...
    SimulatorDevice(QString program, QString logBase) : m_program(std::move(program)), m_logBase(std::move(logBase)) {}
    ~SimulatorDevice() { stop(); }

    bool start(const QString &linkPath, int everyMs)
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
    void pause()
    {
        // Stopped between announcing a record and writing it, the simulator is let go again
        // until that record arrives (see drainSimulator()).
        ::kill(pid_t(m_process.processId()), SIGSTOP);
    }
    void resume() { ::kill(pid_t(m_process.processId()), SIGCONT); }
    // Everything every run so far announced, run after run.
    QList<quint64> sent()
    {
        QList<quint64> out;
        for (const QString &log : std::as_const(m_logs))
            out += announced(log);
        return out;
    }
    QList<quint64> sentThisRun() const { return announced(m_logPath); }
    qint64 refused()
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
    void stop()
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

struct Options
{
    int seconds = 0;
    int everyMs = 0;
    qint64 maxRise = 0;
    int warmup = 0;
    int outageCount = 0;
    int outageSeconds = 0;
    QString simulator;
    QString work;
};

// The run the command line asks for; nothing when it asks for one that cannot be made.
std::optional<Options> parseOptions(const QCoreApplication &app, const QString &temporaryWork)
{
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
    const QCommandLineOption simOption(QStringLiteral("sim"),
                                       QStringLiteral("The simulator to run as the device (the one built with "
                                                      "this driver)."),
                                       QStringLiteral("path"), QStringLiteral(SHAKER_SIM_PATH));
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

    Options options;
    options.seconds = parser.value(secondsOption).toInt();
    options.everyMs = parser.value(everyOption).toInt();
    options.maxRise = parser.value(riseOption).toLongLong();
    options.warmup = parser.isSet(warmupOption) ? parser.value(warmupOption).toInt()
                                                : 10000 * options.everyMs / 1000 + 20;
    options.outageCount = parser.value(outagesOption).toInt();
    options.outageSeconds = parser.value(outageSecondsOption).toInt();
    options.simulator = parser.value(simOption);
    options.work = parser.isSet(workOption) ? parser.value(workOption) : temporaryWork;
    if (options.seconds <= 0 || options.everyMs <= 0 || options.outageCount < 0 || options.outageSeconds <= 0) {
        say(QStringLiteral("--seconds, --every-ms and --outage-seconds need positive numbers, --outages one >= 0"));
        return std::nullopt;
    }
    return options;
}

class SoakRun
{
public:
    explicit SoakRun(Options options)
        : m_options(std::move(options)),
          m_link(QDir(m_options.work).filePath(QStringLiteral("dev/com1"))),
          m_logPath(QDir(m_options.work).filePath(QStringLiteral("log.csv"))),
          m_sim(m_options.simulator, QDir(m_options.work).filePath(QStringLiteral("sim.log")))
    {
    }

    // The simulator on a fresh port tree, and the panel polling and logging it with memory
    // sampled every second. False when either does not come up.
    bool setUp()
    {
        const QDir work(m_options.work);
        work.mkpath(QStringLiteral("dev"));
        work.mkpath(QStringLiteral("sys/class/tty"));
        QFile::remove(m_link);
        QFile::remove(m_logPath);

        if (!m_sim.start(m_link, m_options.everyMs)) {
            say(QStringLiteral("the device did not start on %1").arg(m_link));
            return false;
        }
        say(QStringLiteral("%1 s, a record every %2 ms from %3, log %4")
                .arg(m_options.seconds)
                .arg(m_options.everyMs)
                .arg(m_options.simulator, m_logPath));

        m_form = std::make_unique<TQuarvel>();
        usePortTree(*m_form, m_options.work);
        TQuarvel &form = *m_form;
        form.show();
        form.svLogdata.FileName = m_logPath;
        form.chkbxSaveLog->setChecked(true);
        form.chkbxLogdata->setChecked(true);
        form.edtLogCyle->setText(QStringLiteral("1"));
        form.edtLogCyleExit();
        form.edtOutput->setText(QStringLiteral("GetLog"));
        try {
            form.btnSend->click(); // opens the link
        } catch (const std::exception &error) {
            say(QStringLiteral("the panel could not open the line: %1").arg(QString::fromUtf8(error.what())));
            return false;
        }

        m_sampleFile.setFileName(work.filePath(QStringLiteral("memory.csv")));
        m_sampleFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
        m_sampleOut.setDevice(&m_sampleFile);
        m_sampleOut << "seconds,vmrss_kib\n";
        m_clock.start();
        QObject::connect(&m_sampler, &QTimer::timeout, [this] {
            const Sample s{m_clock.elapsed() / 1000.0, residentKiB()};
            m_samples.append(s);
            m_sampleOut << QString::number(s.seconds, 'f', 1) << ',' << s.kib << '\n';
            m_sampleOut.flush();
            if (m_samples.size() % 60 == 0)
                say(QStringLiteral("%1 s: VmRSS %2 KiB").arg(int(s.seconds)).arg(s.kib));
        });
        m_sampler.start(1000);
        // Taken after the window's own handler, which has sent the first poll by then.
        QObject::connect(form.linkKeeper, &LinkKeeper::reopened, [this] { m_firstPollUs = realtimeUs(); });
        return true;
    }

    // The run's length, with the simulator killed and started again for each outage. False
    // when it does not start again.
    bool run()
    {
        const int outageCount = m_options.outageCount;
        for (int k = 1; k <= outageCount; ++k) {
            waitFor([] { return false; },
                    int(qint64(m_options.seconds) * 1000 * k / (outageCount + 1) - m_clock.elapsed()));
            say(QStringLiteral("outage %1 of %2: the simulator is killed for %3 s")
                    .arg(k)
                    .arg(outageCount)
                    .arg(m_options.outageSeconds));
            // Everything it announced is on the line and in the log first, so "sent while the
            // line was up" is exactly what it announced.
            m_drained = drainSimulator(m_sim, m_logPath) && m_drained;
            m_sim.kill();
            waitFor([&] { return m_form->linkKeeper->isWaiting() && m_form->linkKeeper->drops() >= k; }, 10000);

            OutageFigures figures;
            const qint64 cpuBefore = processCpuMs();
            QElapsedTimer waited;
            waited.start();
            idleFor(m_options.outageSeconds * 1000);
            figures.cpuMs = processCpuMs() - cpuBefore;
            figures.waitedMs = waited.elapsed();

            m_firstPollUs = 0;
            if (!m_sim.start(m_link, m_options.everyMs)) {
                say(QStringLiteral("the simulator did not start again"));
                return false;
            }
            struct stat linkStat{};
            ::lstat(QFile::encodeName(m_link).constData(), &linkStat);
            const qint64 backUs = qint64(linkStat.st_mtim.tv_sec) * 1000000 + linkStat.st_mtim.tv_nsec / 1000;
            if (waitFor([&] { return m_firstPollUs != 0; }, 10000))
                figures.backToPollMs = (m_firstPollUs - backUs) / 1000.0;
            say(QStringLiteral("outage %1: CPU while waiting %2 ms in %3 s; port back -> first poll %4 ms; %5")
                    .arg(k)
                    .arg(figures.cpuMs)
                    .arg(figures.waitedMs / 1000.0, 0, 'f', 1)
                    .arg(figures.backToPollMs, 0, 'f', 1)
                    .arg(m_form->lblLinkState->text()));
            m_outages << figures;
        }
        waitFor([] { return false; }, int(qint64(m_options.seconds) * 1000 - m_clock.elapsed()));
        m_sampler.stop();
        m_errorsDuringRun = m_watcher.texts;
        m_dropsCounted = m_form->linkKeeper->drops();
        return true;
    }

    // The device stops; the panel reads what is still on the line.
    void drain()
    {
        m_drained = drainSimulator(m_sim, m_logPath) && m_drained;
        m_sent = m_sim.sent();
        m_judged = loggedSequences(m_logPath, m_otherLines);
        m_form->ComPort1->Close();
        m_refused = m_sim.refused();
        m_sim.stop();
    }

    // Says what held and what did not; true when everything held.
    bool judge() const
    {
        bool ok = true;
        const auto judge = [&](bool good, const QString &text) {
            say((good ? QStringLiteral("ok    ") : QStringLiteral("FAIL  ")) + text);
            ok = ok && good;
        };
        judgeRecords(judge);
        judgeErrors(judge);
        if (m_options.outageCount > 0)
            judgeOutages(judge);
        else
            judgeMemory(judge);
        say(QStringLiteral("samples in %1").arg(m_sampleFile.fileName()));
        return ok;
    }

private:
    using Judge = std::function<void(bool, const QString &)>;

    // Everything announced must be in the log, once and in order.
    void judgeRecords(const Judge &judge) const
    {
        const QList<quint64> &sent = m_sent;
        const QList<quint64> &judged = m_judged;
        qsizetype firstDifference = 0;
        while (firstDifference < std::min(sent.size(), judged.size()) && sent[firstDifference] == judged[firstDifference])
            ++firstDifference;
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
        judge(m_otherLines == 0, QStringLiteral("log lines that are no whole record: %1").arg(m_otherLines));
        judge(m_refused == 0, QStringLiteral("records that found the line full because the panel did not read: %1")
                                  .arg(m_refused));
        if (!m_drained)
            judge(false, QStringLiteral("the simulator never stopped with its last announced record in the log"));
    }

    // Outages are the panel's to handle: no error report, neither for a drop nor for a failed
    // retry; the status bar counts them instead.
    void judgeErrors(const Judge &judge) const
    {
        judge(m_errorsDuringRun.isEmpty(), QStringLiteral("error reports during the run: %1 (none expected) %2")
                                               .arg(m_errorsDuringRun.size())
                                               .arg(m_errorsDuringRun.join(QStringLiteral(" | "))));
        judge(m_dropsCounted == m_options.outageCount,
              QStringLiteral("drops counted by the panel: %1 (%2 expected)").arg(m_dropsCounted).arg(m_options.outageCount));
    }

    void judgeOutages(const Judge &judge) const
    {
        QList<double> backTimes;
        qint64 cpu = 0, waitedMs = 0;
        for (const OutageFigures &o : m_outages) {
            backTimes << o.backToPollMs;
            cpu += o.cpuMs;
            waitedMs += o.waitedMs;
        }
        std::sort(backTimes.begin(), backTimes.end());
        judge(backTimes.first() >= 0,
              QStringLiteral("the panel took the line back after each of %1 outages").arg(m_options.outageCount));
        say(QStringLiteral("port back -> first poll: median %1 ms, worst %2 ms over %3 outages")
                .arg(backTimes[backTimes.size() / 2], 0, 'f', 1)
                .arg(backTimes.last(), 0, 'f', 1)
                .arg(m_options.outageCount));
        say(QStringLiteral("CPU while waiting: %1 ms in %2 s (%3 ms per minute)")
                .arg(cpu)
                .arg(waitedMs / 1000.0, 0, 'f', 1)
                .arg(waitedMs > 0 ? cpu * 60000.0 / waitedMs : 0, 0, 'f', 1));
        say(QStringLiteral("memory: not judged in an outage drill"));
    }

    void judgeMemory(const Judge &judge) const
    {
        const int warmup = m_options.warmup;
        QList<Sample> flat;
        for (const Sample &s : m_samples) {
            if (s.seconds >= warmup)
                flat.append(s);
        }
        if (flat.size() < 60) {
            judge(false, QStringLiteral("memory: only %1 samples after the %2 s warm-up; run longer")
                             .arg(flat.size())
                             .arg(warmup));
            return;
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
        // Flat means staying within a band, not a fitted line near zero: with the receive area
        // full, measured runs swing by up to about 4 MiB over several minutes and come back
        // down, which a line fitted to a short run reads as a steep slope. A leak leaves the
        // band sooner or later; the slope is reported to show how soon.
        judge(high - level <= m_options.maxRise,
              QStringLiteral("memory after %1 s: VmRSS from %2 KiB rose at most %3 KiB (limit %4); fitted slope "
                             "%5 KiB/min over %6 samples")
                  .arg(warmup)
                  .arg(level)
                  .arg(high - level)
                  .arg(m_options.maxRise)
                  .arg(slope, 0, 'f', 1)
                  .arg(flat.size()));
    }

    const Options m_options;
    const QString m_link;
    const QString m_logPath;
    SimulatorDevice m_sim;
    BoxAnswerer m_watcher;
    // After the simulator, so it goes first: the panel is closed before its device is switched off.
    std::unique_ptr<TQuarvel> m_form;

    QList<Sample> m_samples;
    QFile m_sampleFile;
    QTextStream m_sampleOut;
    QElapsedTimer m_clock;
    QTimer m_sampler;
    qint64 m_firstPollUs = 0;

    QList<OutageFigures> m_outages;
    QStringList m_errorsDuringRun;
    int m_dropsCounted = 0;
    bool m_drained = true;
    QList<quint64> m_sent;
    QList<quint64> m_judged;
    qint64 m_otherLines = 0;
    qint64 m_refused = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    TQuarvelApplication app(argc, argv);
    QTemporaryDir temporary;
    const std::optional<Options> options = parseOptions(app, temporary.path());
    if (!options)
        return 2;
    SoakRun soak(*options);
    if (!soak.setUp() || !soak.run())
        return 2;
    soak.drain();
    return soak.judge() ? 0 : 1;
}
