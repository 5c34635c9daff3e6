// Whole processes under an X server (Xvfb in scripts/bench), each against the bare reference
// window (bench_bare) in the same run.
//
//   bench_process --app PATH --bare PATH --window PATH [--runs N] [--records N] [--idle-seconds S]
//
// Start-up: the clock starts just before the process is spawned. This program watches the X
// server: every top-level window created gets a DAMAGE object at once, so the first drawing
// into it is reported; "shown" is the moment drawing reported since the window was mapped
// first covers the window's whole area, i.e. the first complete frame is on the screen. No
// change to the programs measured is needed, and the X server's own clock of events is what
// an operator would see. Resident memory (VmRSS) is read right then, and once more a second
// later when start-up work has settled.
//
// Memory after many records: bench_window soak runs the same window class in its own process
// under the same X server and reports VmRSS once up and after N records received and logged.
//
// Idle cost: the panel (bench_window idle) and the bare window run side by side; this program
// plays the device on a pseudo-terminal, answers every GetLog with a status record, and reads
// both processes' CPU time from /proc/<pid>/task/*/schedstat (nanoseconds on the CPU, summed
// over threads) and /proc/<pid>/stat (user+system ticks) before and after the window.

#include "BenchSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

using bench::argValue;
using bench::Clock;
using bench::cpuOf;
using bench::Cpu;
using bench::spawn;
using bench::stop;

namespace {

class XWatch
{
public:
    XWatch()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c)) {
            std::fprintf(stderr, "bench_process: no X server (DISPLAY=%s)\n", std::getenv("DISPLAY"));
            std::exit(1);
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(m_c, &xcb_damage_id);
        if (!ext || !ext->present) {
            std::fprintf(stderr, "bench_process: the X server has no DAMAGE extension\n");
            std::exit(1);
        }
        m_damageEvent = ext->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(m_c, xcb_damage_query_version(m_c, 1, 1), nullptr));
        xcb_flush(m_c);
    }
    ~XWatch() { xcb_disconnect(m_c); }

    struct Shown
    {
        bool ok = false;
        double mappedMs = 0;
        double paintedMs = 0;
        long rssKb = 0;
        long settledRssKb = 0;
    };

    // Spawns the program and waits for its first complete frame; stops it afterwards.
    Shown launch(const std::vector<std::string> &args, bool verbose)
    {
        while (xcb_generic_event_t *ev = xcb_poll_for_event(m_c))
            free(ev);
        Shown s;
        const auto t0 = Clock::now();
        const pid_t pid = spawn(args);
        xcb_window_t mapped = XCB_NONE;
        double area = 0, covered = 0;
        const int fd = xcb_get_file_descriptor(m_c);
        while (!s.ok && bench::secondsSince(t0) < 30) {
            xcb_generic_event_t *ev = xcb_poll_for_event(m_c);
            if (!ev) {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            const auto now = Clock::now();
            const uint8_t type = ev->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto *e = reinterpret_cast<xcb_create_notify_event_t *>(ev);
                if (e->parent == m_root) {
                    xcb_damage_create(m_c, xcb_generate_id(m_c), e->window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
                    xcb_flush(m_c);
                }
            } else if (type == XCB_MAP_NOTIFY) {
                const auto *e = reinterpret_cast<xcb_map_notify_event_t *>(ev);
                if (mapped == XCB_NONE && e->event == m_root) {
                    mapped = e->window;
                    s.mappedMs = bench::microsBetween(t0, now) / 1000;
                }
            } else if (type == m_damageEvent) {
                const auto *e = reinterpret_cast<xcb_damage_notify_event_t *>(ev);
                if (e->drawable == mapped) {
                    area = double(e->geometry.width) * e->geometry.height;
                    covered += double(e->area.width) * e->area.height;
                    if (verbose)
                        std::printf("    %8.2f ms damage %dx%d+%d+%d of %dx%d\n", bench::microsBetween(t0, now) / 1000,
                                    e->area.width, e->area.height, e->area.x, e->area.y, e->geometry.width,
                                    e->geometry.height);
                    if (covered >= area) {
                        s.paintedMs = bench::microsBetween(t0, now) / 1000;
                        s.rssKb = residentKiB(pid);
                        s.ok = true;
                    }
                }
            }
            free(ev);
        }
        if (s.ok) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            s.settledRssKb = residentKiB(pid);
        }
        stop(pid);
        return s;
    }

private:
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
    uint8_t m_damageEvent = 0;
};

void startup(XWatch &x, const std::string &app, const std::string &bare, int runs, bool verbose,
             double &bareSettledMb, double &appSettledMb)
{
    std::printf("start-up: one warm-up each, then %d runs alternating\n", runs);
    x.launch({app}, verbose);
    x.launch({bare}, verbose);
    std::vector<double> aMap, aPaint, aRss, aSet, bMap, bPaint, bRss, bSet;
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        const auto a = x.launch({app}, verbose);
        const auto b = x.launch({bare}, verbose);
        std::printf("  run %d: panel mapped %.1f ms painted %.1f ms RSS %ld/%ld KiB; bare mapped %.1f ms painted %.1f ms "
                    "RSS %ld/%ld KiB\n",
                    i + 1, a.mappedMs, a.paintedMs, a.rssKb, a.settledRssKb, b.mappedMs, b.paintedMs, b.rssKb,
                    b.settledRssKb);
        std::fflush(stdout);
        if (!a.ok || !b.ok) {
            ++failures;
            continue;
        }
        aMap.push_back(a.mappedMs), aPaint.push_back(a.paintedMs), aRss.push_back(a.rssKb / 1024.0),
            aSet.push_back(a.settledRssKb / 1024.0);
        bMap.push_back(b.mappedMs), bPaint.push_back(b.paintedMs), bRss.push_back(b.rssKb / 1024.0),
            bSet.push_back(b.settledRssKb / 1024.0);
    }
    if (aPaint.empty()) {
        bench::row("start-up: exec -> first complete frame", "failed", "-", NAN, "<= 1.3x bare", "NO");
        return;
    }
    using bench::median, bench::fmt;
    const double pa = median(aPaint), pb = median(bPaint);
    bench::row("start-up: exec -> first complete frame", fmt("%.1f ms", pa), "bare " + fmt("%.1f ms", pb), pa / pb,
               "<= 1.3x bare", bench::metText(pa <= 1.3 * pb && failures == 0));
    bench::row("  start-up: exec -> window mapped", fmt("%.1f ms", median(aMap)), "bare " + fmt("%.1f ms", median(bMap)),
               median(aMap) / median(bMap), "-", "-");
    const double ra = median(aRss), rb = median(bRss);
    bench::row("RSS at first frame", fmt("%.1f MB", ra), "bare " + fmt("%.1f MB", rb), ra / rb, "<= 1.3x bare",
               bench::metText(ra <= 1.3 * rb));
    const double sa = median(aSet), sb = median(bSet);
    bench::row("  RSS 1 s after first frame", fmt("%.1f MB", sa), "bare " + fmt("%.1f MB", sb), sa / sb, "<= 1.3x bare",
               bench::metText(sa <= 1.3 * sb));
    bareSettledMb = sb;
    appSettledMb = sa;
}

void soak(const std::string &window, unsigned records, double bareMb, double appMb)
{
    std::printf("soak: %u records into the panel's window (bench_window soak)\n", records);
    std::fflush(stdout);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) < 0)
        std::exit(1);
    const UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);
    const pid_t pid = spawn({window, "soak", "--records", std::to_string(records)}, writeEnd.get());
    writeEnd.reset(); // the child's copy is then the only writer, so its exit ends the reads
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(readEnd.get(), buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    long shown = 0, after = 0;
    double seconds = 0;
    unsigned got = 0;
    char state[32] = {0};
    const size_t at = out.find("@soak|");
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at, "@soak|%ld|%ld|%lf|%u|%31s", &shown, &after, &seconds, &got, state) != 5) {
        std::printf("%s", out.c_str());
        bench::row("RSS after " + bench::fmt("%.0f", records) + " records", "failed", "-", NAN, "<= 1.5x bare", "NO");
        return;
    }
    const bool complete = std::strcmp(state, "complete") == 0;
    std::printf("  window up %ld KiB, after %u records %ld KiB; %.1f s (%.0f records/s), log %s\n", shown, got, after,
                seconds, got / seconds, state);
    const double mb = after / 1024.0;
    bench::row("RSS after " + bench::fmt("%.0f", records) + " records", bench::fmt("%.1f MB", mb),
               "bare " + bench::fmt("%.1f MB", bareMb), mb / bareMb, "<= 1.5x bare",
               bench::metText(complete && mb <= 1.5 * bareMb));
    bench::row("  RSS growth over those records", bench::fmt("%.1f MB", (after - shown) / 1024.0),
               "-", NAN, "-", "-");
    // The soak runs the window class inside bench_window; this shows what that harness adds.
    bench::row("  RSS of the soak process once up", bench::fmt("%.1f MB", shown / 1024.0),
               "Quarvel_Control " + bench::fmt("%.1f MB", appMb), (shown / 1024.0) / appMb, "-", "-");
}

void idle(const std::string &window, const std::string &bare, int seconds)
{
    std::printf("idle: %d s with the link open, polled every 10 s\n", seconds);
    std::fflush(stdout);
    // Two panels, each on a line of its own: as built, and with its log not put on the disk
    // each second, for what that costs when idle.
    struct Line
    {
        PtyPair pty;
        QTemporaryDir tree;
        pid_t pid = -1;
        std::string received;
        int polls = 0;
        unsigned seq = 0;
    };
    Line lines[2];
    for (int i = 0; i < 2; ++i) {
        Line &l = lines[i];
        bench::prepareBlocking(l.pty);
        QDir(l.tree.path()).mkpath(QStringLiteral("dev"));
        QDir(l.tree.path()).mkpath(QStringLiteral("sys/class/tty"));
        QFile::link(l.pty.slavePath(), l.tree.filePath(QStringLiteral("dev/com1")));
        const std::string root = QFile::encodeName(l.tree.path()).toStdString();
        const std::string log = QFile::encodeName(l.tree.filePath(QStringLiteral("log.csv"))).toStdString();
        l.pid = i == 0 ? spawn({window, "idle", root, log}) : spawn({window, "idle", root, log, "--no-disk-flush"});
    }
    const pid_t ref = spawn({bare});

    // Plays both devices until the deadline: every GetLog gets a status record.
    const auto serve = [&](double untilSeconds, Clock::time_point from) {
        while (bench::secondsSince(from) < untilSeconds) {
            pollfd p[2] = {{lines[0].pty.master(), POLLIN, 0}, {lines[1].pty.master(), POLLIN, 0}};
            if (::poll(p, 2, 100) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & POLLIN))
                    continue;
                Line &l = lines[i];
                char buf[256];
                const ssize_t n = ::read(l.pty.master(), buf, sizeof buf);
                if (n <= 0)
                    continue;
                l.received.append(buf, size_t(n));
                size_t at;
                while ((at = l.received.find("GetLog\r\n")) != std::string::npos) {
                    l.received.erase(0, at + 8);
                    ++l.polls;
                    ++l.seq;
                    l.pty.write(bench::statusRecord(l.seq, (l.seq % 2) ? 0xF : 0x0));
                }
            }
        }
    };
    const auto opened = [&] {
        return lines[0].received.find("\r\n") != std::string::npos && lines[1].received.find("\r\n") != std::string::npos;
    };
    const auto t0 = Clock::now();
    while (!opened() && bench::secondsSince(t0) < 30)
        serve(bench::secondsSince(t0) + 0.1, t0);
    if (!opened()) {
        stop(lines[0].pid);
        stop(lines[1].pid);
        stop(ref);
        bench::row("idle: CPU over " + bench::fmt("%.0f s", seconds), "failed (link never opened)", "-", NAN, "< 0.1 s", "NO");
        return;
    }
    for (Line &l : lines)
        l.received.clear();
    serve(3, Clock::now()); // start-up work settles
    for (Line &l : lines)
        l.polls = 0;
    const Cpu p0 = cpuOf(lines[0].pid), u0 = cpuOf(lines[1].pid), r0 = cpuOf(ref);
    serve(seconds, Clock::now());
    const Cpu p1 = cpuOf(lines[0].pid), u1 = cpuOf(lines[1].pid), r1 = cpuOf(ref);
    stop(lines[0].pid);
    stop(lines[1].pid);
    stop(ref);

    const double p = p1.schedSeconds - p0.schedSeconds, u = u1.schedSeconds - u0.schedSeconds,
                 r = r1.schedSeconds - r0.schedSeconds;
    const int polls = lines[0].polls;
    std::printf("  panel %.4f s (ticks %.2f s), panel without disk flush %.4f s (ticks %.2f s), bare %.4f s "
                "(ticks %.2f s), %d and %d polls answered\n",
                p, p1.tickSeconds - p0.tickSeconds, u, u1.tickSeconds - u0.tickSeconds, r,
                r1.tickSeconds - r0.tickSeconds, polls, lines[1].polls);
    bench::row("idle: CPU over " + bench::fmt("%.0f s", seconds) + ", link open, " + bench::fmt("%.0f", polls) + " polls",
               bench::fmt("%.4f s", p), "bare " + bench::fmt("%.4f s", r), r > 0 ? p / r : NAN, "< 0.1 s",
               bench::metText(p < 0.1 && polls >= seconds / 10 - 1));
    bench::row("idle: CPU of the disk flush over " + bench::fmt("%.0f s", seconds), bench::fmt("%.4f s", p),
               "not flushed " + bench::fmt("%.4f s", u), u > 0 ? p / u : NAN, "unchanged", "-");
}

} // namespace

int main(int argc, char **argv)
{
    const std::string app = argValue(argc, argv, "--app", "");
    const std::string bare = argValue(argc, argv, "--bare", "");
    const std::string window = argValue(argc, argv, "--window", "");
    const int runs = std::stoi(argValue(argc, argv, "--runs", "5"));
    const unsigned records = unsigned(std::stoul(argValue(argc, argv, "--records", "1000000")));
    const int idleSeconds = std::stoi(argValue(argc, argv, "--idle-seconds", "60"));
    const bool verbose = argValue(argc, argv, "--verbose", "0") == "1";
    if (app.empty() || bare.empty() || window.empty()) {
        std::fprintf(stderr, "usage: bench_process --app PATH --bare PATH --window PATH [--runs N] [--records N] "
                             "[--idle-seconds S] [--verbose 1]\n");
        return 2;
    }
    // The programs measured draw through the X server this program watches.
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);

    XWatch x;
    double bareMb = NAN, appMb = NAN;
    startup(x, app, bare, runs, verbose, bareMb, appMb);
    if (records > 0)
        soak(window, records, bareMb, appMb);
    if (idleSeconds > 0)
        idle(window, bare, idleSeconds);
    return 0;
}
