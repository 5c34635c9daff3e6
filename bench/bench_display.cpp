// The receive path on a real display: whole processes under an X server (Xvfb on the xcb
// platform, started by scripts/bench), each flooded through a pseudo-terminal of the
// benchmark's own and watched from outside, in interleaved runs.
//
//   bench_display --window PATH --xserver-pid PID [--terminal PATH] [--runs N] [--records N]
//                 [--variant NAME=PATH ...] [--receive-times]
//   bench_display --window PATH --xserver-pid PID --operating SECONDS [--terminal PATH] [--reader PATH]
//
// --operating: the operating point instead of floods. Side by side for SECONDS at one record a
// second: the panel (bench_window operating: Get Logdata at 1 s, each GetLog answered with a
// record), the terminal and the minimal Qt reader (bench_reader) sent a record a second, and a
// panel whose polls nothing answers. CPU per record and wake-ups (voluntary context switches of
// all threads) a second over the window, after 5 s to settle.
//
// --receive-times shows the receive area's times in the panel (not in the variants), so that
// the panel with everything on is measured against an earlier build that has none of it.
// --variant adds another build of bench_window (an earlier state of the panel, say) to the
// rotation, so a change is measured against what it replaces in the same runs.
//
// The programs, in an order that rotates from run to run:
//   panel     bench_window display: the panel's window in a process of its own, its link
//             opened by its Send button on <tree>/dev/com1, a link to the pseudo-terminal, and
//             logging every record to a file.
//   cat       `cat` with the pseudo-terminal (raw) as input and a file as output: what the
//             machine manages with no window at all.
//   terminal  a widely used Qt serial terminal (CuteCom, if --terminal is given), opening a
//             link to the pseudo-terminal in a temporary folder and logging to a file; driven
//             by xdotool the way an operator would (tick "Logging to:", press "Open").
//
// Each run writes the same N status records into the master side as fast as the line takes
// them. The clock starts before the first write and stops when the program's output file holds
// every byte and the program has gone idle (for 200 ms no 10 ms in which it used 2 ms of CPU
// or more; the last such moment is the end). CPU time of the program and of the X server (from
// /proc/<pid>/task/*/schedstat) and the program's VmRSS are read before and after. The
// machine's 1-minute load average is printed with every run.

#include "BenchSupport.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <poll.h>

using bench::argValue;
using bench::Clock;
using bench::cpuOf;

namespace {

double loadAverage()
{
    double load = NAN;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = NAN;
        std::fclose(f);
    }
    return load;
}

qint64 fileSize(const QString &path) { return QFileInfo(path).size(); }

bool hasOpen(pid_t pid, const QString &target)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)) == target)
            return true;
    return false;
}

bool waitFor(const std::function<bool()> &done, double seconds)
{
    const auto t0 = Clock::now();
    while (!done()) {
        if (bench::secondsSince(t0) > seconds)
            return false;
        ::usleep(10000);
    }
    return true;
}

int sh(const std::string &command) { return std::system(command.c_str()); }

struct Flood
{
    bool ok = false;
    double seconds = 0;    // until logged and idle
    double cpu = 0;        // the program's CPU seconds
    double xCpu = 0;       // the X server's
    double rssGrowthMb = 0;
    qsizetype bad = 0;     // records lost, merged or changed in the output file
    double load = NAN;
};

// A program ready to be flooded: its pid and the file it writes what it receives to.
struct Running
{
    pid_t pid = -1;
    QString output;
    std::function<void()> stop;
};

Flood flood(const Running &prog, PtyPair &pty, const QByteArray &stream, pid_t xserver)
{
    Flood r;
    r.load = loadAverage();
    const long rss0 = residentKiB(prog.pid);
    const double c0 = cpuOf(prog.pid).schedSeconds, x0 = cpuOf(xserver).schedSeconds;
    const auto t0 = Clock::now();
    std::thread writer([&] { pty.write(stream); });
    bool logged = waitFor([&] { return fileSize(prog.output) >= stream.size(); }, 300);
    const double loggedAt = bench::secondsSince(t0);
    // Idle: the program stops working. A blinking text cursor costs well under 2 ms of CPU per
    // 10 ms, a refresh of the view far more; the last 10 ms with more than that ends the run.
    double cpu = cpuOf(prog.pid).schedSeconds, lastBusy = loggedAt;
    auto lastSample = Clock::now();
    while (bench::secondsSince(t0) - lastBusy < 0.2 && bench::secondsSince(t0) < 330) {
        ::usleep(10000);
        const double now = cpuOf(prog.pid).schedSeconds;
        if (now - cpu >= 0.002 * std::max(1.0, bench::secondsSince(lastSample) / 0.01))
            lastBusy = std::max(lastBusy, bench::secondsSince(t0));
        cpu = now;
        lastSample = Clock::now();
    }
    writer.join();
    r.seconds = std::max(loggedAt, lastBusy);
    r.cpu = cpu - c0;
    r.xCpu = cpuOf(xserver).schedSeconds - x0;
    r.rssGrowthMb = (residentKiB(prog.pid) - rss0) / 1024.0;
    r.bad = bench::recordsNotMatching(bench::fileBytes(prog.output), stream);
    r.ok = logged;
    return r;
}

Running startPanel(const std::string &window, PtyPair &pty, const QTemporaryDir &dir, bool receiveTimes = false,
                   const char *mode = "display")
{
    QDir(dir.path()).mkpath(QStringLiteral("tree/dev"));
    QDir(dir.path()).mkpath(QStringLiteral("tree/sys/class/tty"));
    QFile::link(pty.slavePath(), dir.filePath(QStringLiteral("tree/dev/com1")));
    Running r;
    r.output = dir.filePath(QStringLiteral("panel.csv"));
    QFile(r.output).open(QIODevice::WriteOnly);
    std::vector<std::string> command{window, mode,
                                     QFile::encodeName(dir.filePath(QStringLiteral("tree"))).toStdString(),
                                     QFile::encodeName(r.output).toStdString()};
    if (receiveTimes)
        command.push_back("--receive-times");
    r.pid = bench::spawn(command);
    r.stop = [pid = r.pid] { bench::stop(pid); };
    // The first send of an opened link is a bare CR LF.
    char buf[16];
    qsizetype got = 0;
    waitFor([&] {
        pollfd p{pty.master(), POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) {
            const ssize_t n = ::read(pty.master(), buf, sizeof buf);
            got += n > 0 ? n : 0;
        }
        return got >= 2;
    }, 30);
    ::usleep(500000); // logging is ticked right after the link opens
    return r;
}

Running startCat(PtyPair &pty, const QTemporaryDir &dir)
{
    Running r;
    r.output = dir.filePath(QStringLiteral("cat.out"));
    UniqueFd slave = pty.openSlaveRaw(false);
    UniqueFd out(::open(QFile::encodeName(r.output).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    r.pid = ::fork();
    if (r.pid == 0) {
        ::dup2(slave.get(), 0);
        ::dup2(out.get(), 1);
        ::execlp("cat", "cat", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    slave.reset();
    out.reset();
    r.stop = [pid = r.pid] { bench::stop(pid); };
    ::usleep(100000); // cat is waiting in its first read
    return r;
}

// CuteCom keeps its sessions in ~/.config/CuteCom/CuteCom5.conf; a session of our own names the
// port and turns its automatic reconnection off (it would close a port its port list does not
// show, as a pseudo-terminal). Logging goes to ~/cutecom.log once "Logging to:" is ticked.
Running startTerminal(const std::string &terminal, PtyPair &pty, const QTemporaryDir &dir)
{
    Running r;
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir(home).mkpath(QStringLiteral(".config/CuteCom"));
    const QString link = dir.filePath(QStringLiteral("ttyQBench%1").arg(::getpid()));
    QFile::link(pty.slavePath(), link);
    {
        QFile conf(home + QStringLiteral("/.config/CuteCom/CuteCom5.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write("[CuteCom]\nsession=bench\n\n[sessions]\n1\\BaudRate=115200\n1\\DataBits=8\n1\\Device=" +
                   QFile::encodeName(link) +
                   "\n1\\FlowControl=0\n1\\OpenMode=3\n1\\Parity=0\n1\\StopBits=1\n1\\autoReconnect=false\n"
                   "1\\name=bench\n1\\showCtrlCharacters=false\n1\\showTimestamp=false\nsize=1\n");
    }
    r.output = home + QStringLiteral("/cutecom.log");
    const std::string h = QFile::encodeName(home).toStdString();
    r.pid = bench::spawn({"/usr/bin/env", "HOME=" + h, "XDG_CONFIG_HOME=" + h + "/.config", "QT_QPA_PLATFORM=xcb",
                          terminal, "-s", "bench"});
    const std::string win = "xdotool search --sync --onlyvisible --pid " + std::to_string(r.pid) + " >/dev/null 2>&1";
    sh("timeout 20 " + win);
    ::usleep(800000);
    // The window sits at the top left of the screen without a window manager: "Logging to:"
    // near the bottom left, "Open" at the top left.
    sh("xdotool mousemove 206 639 click 1 sleep 0.3 mousemove 50 43 click 1");
    const QString slave = pty.slavePath();
    if (!waitFor([&] { return hasOpen(r.pid, slave) && QFileInfo::exists(r.output); }, 10))
        std::printf("  terminal: the port did not open, or logging is off\n");
    // "Close" takes the port and CuteCom's lock file for it in /run/lock away again; the lock
    // goes by hand if CuteCom did not get to it.
    QString lock = link;
    lock.replace(QLatin1Char('/'), QLatin1Char('_'));
    lock = QStringLiteral("/run/lock/LCK..") + lock;
    r.stop = [pid = r.pid, slave, lock] {
        sh("xdotool mousemove 50 43 click 1");
        waitFor([&] { return !hasOpen(pid, slave); }, 10);
        bench::stop(pid);
        QFile::remove(lock);
    };
    ::usleep(300000);
    return r;
}

struct Series
{
    std::vector<double> rate, cpu, xCpu, rss, load;
    qsizetype bad = 0;
    int failed = 0;
};

std::string spread(const std::vector<double> &v, const char *format)
{
    if (v.empty())
        return "-";
    return bench::fmt(format, *std::min_element(v.begin(), v.end())) + ".." +
           bench::fmt(format, *std::max_element(v.begin(), v.end()));
}

// Wake-ups of a process so far: the voluntary context switches of all its threads (each is a
// thread that went to sleep and was woken again).
long wakeupsOf(pid_t pid)
{
    long sum = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                sum += line.mid(line.indexOf(':') + 1).trimmed().toLong();
    }
    return sum;
}

// The device on one line for the operating-point run, in a thread of its own: it answers each
// GetLog with one status record (the panel polls), or sends one a second by itself (the
// programs that do not poll), or says nothing and only drains what it is sent.
class Device
{
public:
    enum Kind { Answers, EverySecond, Silent };
    Device(PtyPair &pty, Kind kind) : m_pty(pty), m_kind(kind), m_thread([this] { run(); }) {}
    ~Device()
    {
        m_stop = true;
        m_thread.join();
    }
    int sent() const { return m_sent; }

private:
    void run()
    {
        QByteArray got;
        auto next = Clock::now() + std::chrono::seconds(1);
        while (!m_stop) {
            pollfd p{m_pty.master(), POLLIN, 0};
            const int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count());
            if (::poll(&p, 1, std::clamp(wait, 0, 200)) > 0) {
                char buf[256];
                const ssize_t n = ::read(m_pty.master(), buf, sizeof buf);
                if (n > 0)
                    got.append(buf, n);
            }
            if (m_kind == Answers) {
                for (qsizetype at; (at = got.indexOf("GetLog\r\n")) >= 0;) {
                    got.remove(0, at + 8);
                    send();
                }
            } else {
                got.clear();
                if (m_kind == EverySecond && Clock::now() >= next) {
                    next += std::chrono::seconds(1);
                    send();
                }
            }
        }
    }
    void send()
    {
        const QByteArray rec = bench::statusRecord(unsigned(++m_sent), 0x9);
        if (::write(m_pty.master(), rec.constData(), size_t(rec.size())) != rec.size())
            std::perror("device write");
    }

    PtyPair &m_pty;
    Kind m_kind;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};

// Programs side by side for `seconds` at one record a second: the panel polling at 1 s, the
// terminal and the minimal reader sent a record a second, and a second panel polling a line on
// which nothing comes (its wake-ups beyond the poll timer's are what idling costs).
int operatingPoint(const std::string &window, const std::string &terminal, const std::string &reader, int seconds,
                   pid_t xserver)
{
    struct Side
    {
        std::string name;
        Device::Kind kind;
        std::unique_ptr<PtyPair> pty = std::make_unique<PtyPair>();
        std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
        Running prog;
        std::unique_ptr<Device> device;
        double cpu0 = 0;
        long wake0 = 0;
        int sent0 = 0;
    };
    std::vector<Side> sides;
    // The terminal first: it is driven by clicks at fixed places, before other windows cover it.
    if (!terminal.empty())
        sides.push_back({"terminal", Device::EverySecond});
    if (!reader.empty())
        sides.push_back({"reader", Device::EverySecond});
    sides.push_back({"panel", Device::Answers});
    sides.push_back({"idle panel", Device::Silent});
    for (Side &s : sides) {
        bench::prepareBlocking(*s.pty);
        if (s.name == "terminal") {
            s.prog = startTerminal(terminal, *s.pty, *s.dir);
        } else if (s.name == "reader") {
            s.prog.output = s.dir->filePath(QStringLiteral("reader.log"));
            s.prog.pid = bench::spawn({reader, s.pty->slavePath().toStdString(), QFile::encodeName(s.prog.output).toStdString()});
            s.prog.stop = [pid = s.prog.pid] { bench::stop(pid); };
            ::usleep(500000);
        } else {
            s.prog = startPanel(window, *s.pty, *s.dir, false, "operating");
        }
        s.device = std::make_unique<Device>(*s.pty, s.kind);
    }
    ::sleep(5); // start-up settles, the first records are in
    const double x0 = cpuOf(xserver).schedSeconds;
    for (Side &s : sides) {
        s.cpu0 = cpuOf(s.prog.pid).schedSeconds;
        s.wake0 = wakeupsOf(s.prog.pid);
        s.sent0 = s.device->sent();
    }
    const auto t0 = Clock::now();
    std::printf("operating point: %zu programs side by side for %d s, load %.2f\n", sides.size(), seconds, loadAverage());
    std::fflush(stdout);
    ::sleep(unsigned(seconds));
    const double elapsed = bench::secondsSince(t0);
    std::map<std::string, std::pair<double, double>> got; // CPU per record (us), wake-ups a second
    for (Side &s : sides) {
        const double cpu = cpuOf(s.prog.pid).schedSeconds - s.cpu0;
        const double wakeups = double(wakeupsOf(s.prog.pid) - s.wake0) / elapsed;
        const int records = s.device->sent() - s.sent0;
        got[s.name] = {records > 0 ? cpu * 1e6 / records : NAN, wakeups};
        std::printf("  %-10s %d records, CPU %.4f s (%.0f us per record), %.2f wake-ups a second, RSS %.1f MB\n",
                    s.name.c_str(), records, cpu, got[s.name].first, wakeups, residentKiB(s.prog.pid) / 1024.0);
    }
    std::printf("  X server CPU %.3f s; load %.2f\n", cpuOf(xserver).schedSeconds - x0, loadAverage());
    std::fflush(stdout);
    for (Side &s : sides) {
        s.device.reset();
        s.prog.stop();
    }
    const auto [panelCpu, panelWake] = got["panel"];
    if (got.count("terminal"))
        bench::row("operating point (1 record/s): CPU per record", bench::fmt("%.0f us", panelCpu),
                   "CuteCom " + bench::fmt("%.0f us", got["terminal"].first), panelCpu / got["terminal"].first,
                   "<= 0.5x", bench::metText(panelCpu <= 0.5 * got["terminal"].first));
    if (got.count("reader"))
        bench::row("operating point (1 record/s): CPU per record, minimal Qt reader", bench::fmt("%.0f us", panelCpu),
                   "reader " + bench::fmt("%.0f us", got["reader"].first), panelCpu / got["reader"].first, "<= 3x (aim)",
                   bench::metText(panelCpu <= 3 * got["reader"].first));
    bench::row("operating point (1 record/s): wake-ups a second", bench::fmt("%.2f", panelWake),
               got.count("terminal") ? "CuteCom " + bench::fmt("%.2f", got["terminal"].second) : "-",
               got.count("terminal") ? panelWake / got["terminal"].second : NAN, "<= 4", bench::metText(panelWake <= 4));
    const double idleWake = got["idle panel"].second;
    bench::row("operating point: wake-ups a second, link open, nothing received", bench::fmt("%.2f", idleWake),
               "the poll timer's 1.00", idleWake, "<= 1.0x", bench::metText(idleWake <= 1.05));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string window = argValue(argc, argv, "--window", "");
    const std::string terminal = argValue(argc, argv, "--terminal", "");
    const pid_t xserver = pid_t(std::stol(argValue(argc, argv, "--xserver-pid", "0")));
    const int runs = std::stoi(argValue(argc, argv, "--runs", "5"));
    const unsigned records = unsigned(std::stoul(argValue(argc, argv, "--records", "200000")));
    bool receiveTimes = false;
    for (int i = 1; i < argc; ++i)
        receiveTimes = receiveTimes || std::strcmp(argv[i], "--receive-times") == 0;
    if (window.empty() || xserver <= 0) {
        std::fprintf(stderr, "usage: bench_display --window PATH --xserver-pid PID [--terminal PATH] [--runs N] "
                             "[--records N]\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (const int seconds = std::stoi(argValue(argc, argv, "--operating", "0")); seconds > 0)
        return operatingPoint(window, terminal, argValue(argc, argv, "--reader", ""), seconds, xserver);
    const QByteArray stream = bench::statusStream(records);
    std::printf("display: %u records (%.2f MB) per run, %d interleaved runs, X server pid %d%s\n", records,
                stream.size() / 1e6, runs, int(xserver), terminal.empty() ? ", no terminal" : "");
    std::fflush(stdout);

    std::vector<std::string> names{"cat", "panel"};
    if (!terminal.empty())
        names.push_back("terminal");
    std::map<std::string, std::string> variants;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--variant" && v.find('=') != std::string::npos) {
            variants[v.substr(0, v.find('='))] = v.substr(v.find('=') + 1);
            names.push_back(v.substr(0, v.find('=')));
        }
    }
    std::map<std::string, Series> series;
    std::vector<double> vsCat, vsTerminal, cpuVsTerminal, xVsTerminal;
    for (int run = 0; run < runs; ++run) {
        std::map<std::string, Flood> got;
        for (size_t k = 0; k < names.size(); ++k) {
            const std::string &name = names[(k + size_t(run)) % names.size()];
            PtyPair pty;
            bench::prepareBlocking(pty);
            QTemporaryDir dir;
            Running prog = name == "panel"           ? startPanel(window, pty, dir, receiveTimes)
                           : name == "cat"           ? startCat(pty, dir)
                           : variants.count(name)    ? startPanel(variants[name], pty, dir)
                                                     : startTerminal(terminal, pty, dir);
            const Flood f = flood(prog, pty, stream, xserver);
            prog.stop();
            got[name] = f;
            Series &s = series[name];
            if (!f.ok) {
                ++s.failed;
                std::printf("  run %d %-8s did not receive everything in time\n", run + 1, name.c_str());
                continue;
            }
            s.rate.push_back(records / f.seconds);
            s.cpu.push_back(f.cpu);
            s.xCpu.push_back(f.xCpu);
            s.rss.push_back(f.rssGrowthMb);
            s.load.push_back(f.load);
            s.bad += f.bad;
            std::printf("  run %d %-8s %.3f s, %.0f records/s, CPU %.3f s, X server CPU %.4f s, RSS %+.1f MB, "
                        "%lld records not matching, load %.2f\n",
                        run + 1, name.c_str(), f.seconds, records / f.seconds, f.cpu, f.xCpu, f.rssGrowthMb,
                        static_cast<long long>(f.bad), f.load);
            std::fflush(stdout);
        }
        if (got.count("panel") && got["panel"].ok) {
            const Flood &p = got["panel"];
            if (got["cat"].ok)
                vsCat.push_back(got["cat"].seconds / p.seconds);
            if (got.count("terminal") && got["terminal"].ok) {
                const Flood &t = got["terminal"];
                vsTerminal.push_back(t.seconds / p.seconds);
                cpuVsTerminal.push_back(p.cpu / t.cpu);
                xVsTerminal.push_back(t.xCpu > 0 ? p.xCpu / t.xCpu : NAN);
            }
        }
    }

    Series &p = series["panel"], &c = series["cat"];
    const double rate = bench::median(p.rate), catRate = bench::median(c.rate);
    std::vector<double> loads = p.load;
    loads.insert(loads.end(), c.load.begin(), c.load.end());
    std::printf("  per-run ratios to cat: %s; load average during the runs %s\n", spread(vsCat, "%.2fx").c_str(),
                spread(loads, "%.2f").c_str());
    bench::row("display (xcb): records/s until logged and idle", bench::fmt("%.0f/s", rate) + " (runs " + spread(p.rate, "%.0f") + ")",
               "cat " + bench::fmt("%.0f/s", catRate) + " (runs " + spread(c.rate, "%.0f") + ")", bench::median(vsCat),
               ">= 0.25x cat", bench::metText(bench::median(vsCat) >= 0.25));
    if (!terminal.empty()) {
        Series &t = series["terminal"];
        bench::row("display (xcb): records/s against the Qt terminal", bench::fmt("%.0f/s", rate),
                   "CuteCom " + bench::fmt("%.0f/s", bench::median(t.rate)) + " (runs " + spread(t.rate, "%.0f") + ")",
                   bench::median(vsTerminal), ">= 4x", bench::metText(bench::median(vsTerminal) >= 4));
        bench::row("display (xcb): CPU of the flood", bench::fmt("%.3f s", bench::median(p.cpu)) + " (runs " + spread(p.cpu, "%.3f") + ")",
                   "CuteCom " + bench::fmt("%.3f s", bench::median(t.cpu)) + " (runs " + spread(t.cpu, "%.3f") + ")",
                   bench::median(cpuVsTerminal), "<= 0.25x", bench::metText(bench::median(cpuVsTerminal) <= 0.25));
        bench::row("display (xcb): X server CPU of the flood", bench::fmt("%.4f s", bench::median(p.xCpu)) + " (runs " + spread(p.xCpu, "%.4f") + ")",
                   "CuteCom " + bench::fmt("%.4f s", bench::median(t.xCpu)) + " (runs " + spread(t.xCpu, "%.4f") + ")",
                   bench::median(xVsTerminal), "<= 5x", bench::metText(bench::median(xVsTerminal) <= 5));
        bench::row("display (xcb): terminal records not matching", bench::fmt("%.0f", double(t.bad)), "-", NAN, "-", "-");
    } else {
        bench::row("display (xcb): X server CPU of the flood", bench::fmt("%.4f s", bench::median(p.xCpu)), "-", NAN, "-", "-");
    }
    const double worstRss = p.rss.empty() ? NAN : *std::max_element(p.rss.begin(), p.rss.end());
    bench::row("display (xcb): RSS growth over the flood", bench::fmt("%.1f MB", worstRss) + " (worst run)", "-", NAN,
               "<= 10 MiB", bench::metText(worstRss <= 10.0 * 1.048576));
    bench::row("display (xcb): records lost or merged",
               bench::fmt("%.0f", double(p.bad + p.failed)) + bench::fmt(" of %.0f", double(records) * runs),
               "cat " + bench::fmt("%.0f", double(c.bad)), NAN, "0", bench::metText(p.bad == 0 && p.failed == 0));
    for (const auto &[name, path] : variants) {
        Series &v = series[name];
        bench::row("  display (xcb): " + name + " records/s", bench::fmt("%.0f/s", bench::median(v.rate)) + " (runs " + spread(v.rate, "%.0f") + ")",
                   "panel " + bench::fmt("%.0f/s", rate), bench::median(v.rate) / rate, "-", "-");
        bench::row("  display (xcb): " + name + " CPU, X server CPU", bench::fmt("%.3f s", bench::median(v.cpu)) + bench::fmt(", %.4f s", bench::median(v.xCpu)),
                   "panel " + bench::fmt("%.3f s", bench::median(p.cpu)) + bench::fmt(", %.4f s", bench::median(p.xCpu)), NAN, "-", "-");
    }
    bench::row("display (xcb): load average during the runs", spread(loads, "%.2f"), "-", NAN, "-", "-");
    return 0;
}
