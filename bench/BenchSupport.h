#pragma once

// Shared pieces of the benchmark programs: the record stream, the pseudo-terminal set-up,
// clocks, memory readings and the result rows that scripts/bench gathers into its table.

#include "fd/UniqueFd.h"
#include "PtyPair.h"
#include "Records.h"
#include "ResidentMemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

// The value after `name` on the command line, or fallback.
inline std::string argValue(int argc, char **argv, const char *name, const char *fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}


using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }
inline double microsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::micro>(b - a).count();
}

// One status record as the controller sends it when polled, about 45 bytes with CR LF. The
// counter fields make every record unique, so a lost or merged record shows in the log.
// Flags: bit 0 in motion (field 2), bit 1 program active (8), bit 2 alarm (11), bit 3 ready (15).
inline int appendStatusRecord(char *out, unsigned seq, unsigned flags)
{
    const unsigned speed = 1200;
    const unsigned actual = 1190 + seq % 17;
    const unsigned tenths = 360 + seq % 25;
    return std::snprintf(out, 96, "LOG;%u;%u;%u;%u.%u;0;0;%u;3;%u;%u;0;0;0;%u;0;\r\n", flags & 1u, speed, actual,
                         tenths / 10, tenths % 10, (flags >> 1) & 1u, seq, (flags >> 2) & 1u, (flags >> 3) & 1u);
}

inline QByteArray statusRecord(unsigned seq, unsigned flags)
{
    char buf[96];
    const int n = appendStatusRecord(buf, seq, flags);
    return QByteArray(buf, n);
}

// The flags of record seq in a flood: the lamps change now and then, the way a running shaker's do.
inline unsigned floodFlags(unsigned seq) { return (seq / 512) % 16; }

inline QByteArray statusStream(unsigned records, unsigned firstSeq = 0)
{
    return recordStream(firstSeq, qint64(firstSeq) + records, [](qint64 seq) {
        return statusRecord(unsigned(seq), floodFlags(unsigned(seq)));
    });
}

// The benchmarks write the pty's master with blocking writes from a thread of their own; the
// reader under test opens the slave by its path, as it would a real port. No pty, no benchmark.
inline void prepareBlocking(PtyPair &pty)
{
    if (!pty.isValid()) {
        std::perror("pty");
        std::exit(2);
    }
    pty.setMasterBlocking();
}

// Starts a program (args[0] is its path) with this process's environment, optionally with
// stdout going to stdoutFd.
inline pid_t spawn(const std::vector<std::string> &args, int stdoutFd = -1)
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline void stop(pid_t pid)
{
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

struct Cpu
{
    double schedSeconds = 0; // summed over the threads alive at the reading
    double tickSeconds = 0;  // user+system of the whole process, in clock ticks
};

// CPU time of a process so far, from /proc/<pid>/task/*/schedstat and /proc/<pid>/stat.
inline Cpu cpuOf(pid_t pid)
{
    Cpu cpu;
    const std::string base = "/proc/" + std::to_string(pid);
    if (DIR *d = ::opendir((base + "/task").c_str())) {
        while (dirent *e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            if (FILE *f = std::fopen((base + "/task/" + e->d_name + "/schedstat").c_str(), "r")) {
                unsigned long long ns = 0;
                if (std::fscanf(f, "%llu", &ns) == 1)
                    cpu.schedSeconds += double(ns) / 1e9;
                std::fclose(f);
            }
        }
        ::closedir(d);
    }
    if (FILE *f = std::fopen((base + "/stat").c_str(), "r")) {
        char buf[2048];
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        buf[n] = 0;
        std::fclose(f);
        // Fields after the command name, which may hold spaces, start after the last ")".
        if (const char *p = std::strrchr(buf, ')')) {
            unsigned long utime = 0, stime = 0;
            if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2)
                cpu.tickSeconds = double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
        }
    }
    return cpu;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records the log holds that the stream did not have in that place: lost, merged or changed.
inline qsizetype recordsNotMatching(const QByteArray &log, const QByteArray &sent)
{
    if (log == sent)
        return 0;
    const QList<QByteArray> got = log.split('\n');
    const QList<QByteArray> want = sent.split('\n');
    qsizetype bad = std::abs(got.size() - want.size());
    for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
        bad += got[i] != want[i];
    return std::max<qsizetype>(bad, 1);
}

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    // Nearest rank: the smallest value with at least p of the samples at or below it.
    const size_t rank = size_t(std::ceil(p * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

inline double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

inline std::string fmt(const char *format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// One line of the summary table; scripts/bench picks up every line starting with "@row|".
// A ratio of NaN prints as "n/a"; met is "yes", "NO" or "-" for figures without a goal.
inline void row(const std::string &figure, const std::string &value, const std::string &reference, double ratio,
                const std::string &goal, const char *met)
{
    std::printf("@row|%s|%s|%s|%s|%s|%s\n", figure.c_str(), value.c_str(), reference.c_str(),
                std::isnan(ratio) ? "n/a" : fmt("%.2fx", ratio).c_str(), goal.c_str(), met);
    std::fflush(stdout);
}

inline const char *metText(bool met) { return met ? "yes" : "NO"; }

} // namespace bench
