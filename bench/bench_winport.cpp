// Reception on Windows: a flood of status records through a COM port, read by the panel's
// window or by a plain Win32 reading loop, one of them per run. The device is the simulator on
// the far end of the port (`shaker_sim --flood N --exit-after-flood`); the flood starts with
// the first line this program sends, a GetLog whose answer comes first, so N + 1 records arrive.
// scripts/bench-windows starts the simulator for each run, alternates the two and compares them.
//
//   bench_winport loop COMn [--records N] [--chunk BYTES]
//       CreateFileW, the panel's line settings and time-outs, one overlapped ReadFile of
//       BYTES (65536, as the panel's link asks for) at a time, waited for at once; the bytes
//       are kept and counted and nothing else is done with them. What the port gives at all.
//   bench_winport loop ... --total MS
//       ReadTotalTimeoutConstant beside the interval (50 ms, as the link's): first times a read
//       of the silent line, which such a time-out ends by itself; 0 for none.
//   bench_winport link COMn [--records N]
//       The panel's link (TComPort) alone in a bare event loop, the bytes kept and counted: the
//       link's share of the panel's time.
//   bench_winport panel COMn LOGFILE [--records N] [--no-log]
//       The panel's TQuarvel window in this process (platform offscreen), its link set to COMn
//       and opened by sending GetLog with the Send button, logging to LOGFILE, the receive area
//       and the lamps in use. The clock stops when the log file holds every record and the
//       window has drained its pending work. --no-log leaves "Save Logdata" unticked: the log
//       file's share.
//
// Each run prints one line "@winport|MODE|seconds|records|bytes|reads|bad|cpu seconds"; bad
// counts the records that are missing, merged, out of order or not where they should be
// (the log file not equal to what the link read, the receive area's last line, the lamps).
//
//   bench_winport summary [--records N] < RUN-LINES
//       The loop's and the panel's runs compared, from those lines ("@winport|MODE|FAILED" for
//       a run that failed): the median rate of each, the ratio of the medians and the median
//       ratio of each pair (the k-th run of each), and whether the goal is met. N is the
//       records a flood was asked for; a run that got other than N + 1 counts as short.

#include "device/LineFormat.h"
#include "device/LineSettings_win.h"
#include "main/lamps/TShape.h"
#include "main/Main.h"
#include "main/receive/ReceiveArea.h"
#include "main/status/ErrorReport.h"
#include "main/TComComboBox.h"
#include "serial/TComPort.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The process's CPU time so far, user and kernel, all threads.
double cpuSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const auto seconds = [](const FILETIME &t) {
        return double((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

[[noreturn]] void die(const char *what, DWORD error = 0)
{
    std::fprintf(stderr, "bench_winport: %s (Error: %lu)\n", what, error);
    std::exit(1);
}

QString argValue(const QStringList &args, const QString &name, const QString &fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// The sequence counter of a status record: field 16 of LOG;...; (the second last).
qint64 sequenceOf(QByteArrayView record)
{
    const QList<QByteArray> fields = record.toByteArray().split(';');
    // 17 fields, each followed by ";", so 18 pieces with an empty last one.
    if (fields.size() != 18 || fields[0] != "LOG" || !fields[17].isEmpty())
        return -1;
    bool ok = false;
    const qint64 n = fields[15].toLongLong(&ok);
    return ok ? n : -1;
}

// Records of the stream that are not the status records 1..expected, whole and in order, each
// ending CR LF.
qsizetype recordsNotInOrder(const QByteArray &stream, qint64 expected)
{
    qsizetype bad = 0;
    qint64 next = 1;
    qsizetype from = 0;
    while (from < stream.size()) {
        qsizetype lf = stream.indexOf('\n', from);
        if (lf < 0) {
            ++bad; // a record cut short
            break;
        }
        const QByteArrayView line(stream.constData() + from, lf - from);
        from = lf + 1;
        if (!line.endsWith('\r') || sequenceOf(line.chopped(1)) != next)
            ++bad;
        ++next;
    }
    if (next - 1 != expected)
        bad += std::abs(expected - (next - 1));
    return bad;
}

void report(const char *mode, double seconds, qint64 records, qsizetype bytes, qint64 reads, qsizetype bad, double cpu)
{
    std::printf("@winport|%s|%.4f|%lld|%lld|%lld|%lld|%.3f\n", mode, seconds, (long long)records, (long long)bytes,
                (long long)reads, (long long)bad, cpu);
    std::fflush(stdout);
}

// The port opened and set up as the panel's link sets it up (serial/TComPort_win.cpp).
HANDLE openLikeThePanel(const QString &port, DWORD totalMs = 0)
{
    const std::wstring name = (QStringLiteral("\\\\.\\") + port).toStdWString();
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        die("CreateFileW", ::GetLastError());
    if (!setShakerLine(h))
        die("GetCommState/SetCommState", ::GetLastError());
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 5;
    timeouts.ReadTotalTimeoutConstant = totalMs;
    timeouts.WriteTotalTimeoutMultiplier = 100;
    timeouts.WriteTotalTimeoutConstant = 1000;
    if (!::SetCommTimeouts(h, &timeouts))
        die("SetCommTimeouts", ::GetLastError());
    return h;
}

int loop(const QStringList &args)
{
    const qint64 records = argValue(args, QStringLiteral("--records"), QStringLiteral("200000")).toLongLong() + 1;
    const DWORD chunk = argValue(args, QStringLiteral("--chunk"), QStringLiteral("65536")).toULong();
    const DWORD totalMs = argValue(args, QStringLiteral("--total"), QStringLiteral("50")).toULong();
    HANDLE h = openLikeThePanel(args.value(2), totalMs);
    OVERLAPPED ov{};
    ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (totalMs > 0) {
        // With a total time-out, a read of a silent line ends by itself: how soon, and with what.
        DWORD n = 0;
        char probe[64];
        const auto p0 = Clock::now();
        ::ReadFile(h, probe, sizeof probe, nullptr, &ov);
        const bool ended = ::WaitForSingleObject(ov.hEvent, 2000) == WAIT_OBJECT_0;
        if (!ended)
            ::CancelIoEx(h, &ov);
        ::GetOverlappedResult(h, &ov, &n, TRUE);
        std::printf("  a read of the silent line with a total time-out of %lu ms: %s after %.1f ms, %lu bytes\n",
                    totalMs, ended ? "ended" : "still waiting, cancelled", secondsSince(p0) * 1000, n);
    }

    QByteArray got;
    got.reserve(records * 64);
    QByteArray buffer(qsizetype(chunk), '\0');
    qint64 lines = 0, reads = 0;
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();

    const QByteArray request = LineFormat::commandLine(QStringLiteral("GetLog"));
    DWORD n = 0;
    if (!::WriteFile(h, request.constData(), DWORD(request.size()), nullptr, &ov) && ::GetLastError() != ERROR_IO_PENDING)
        die("WriteFile", ::GetLastError());
    if (!::GetOverlappedResult(h, &ov, &n, TRUE))
        die("WriteFile", ::GetLastError());

    DWORD error = 0;
    while (lines < records) {
        ::ResetEvent(ov.hEvent);
        if (!::ReadFile(h, buffer.data(), chunk, nullptr, &ov) && ::GetLastError() != ERROR_IO_PENDING) {
            error = ::GetLastError();
            break;
        }
        if (!::GetOverlappedResult(h, &ov, &n, TRUE)) {
            error = ::GetLastError();
            break;
        }
        ++reads;
        got.append(buffer.constData(), n);
        lines += std::count(buffer.constData(), buffer.constData() + n, '\n');
    }
    const double seconds = secondsSince(t0);
    const double cpu = cpuSeconds() - cpu0;
    if (error)
        std::printf("  ReadFile failed after %lld records (Error: %lu)\n", (long long)lines, error);
    ::CloseHandle(ov.hEvent);
    ::CloseHandle(h);
    report("loop", seconds, lines, got.size(), reads, recordsNotInOrder(got, records), cpu);
    return 0;
}

// The panel's link alone, without the window: TComPort in a bare event loop, the bytes kept and
// counted. Tells the link's own cost from the window's.
int link(const QStringList &args)
{
    const qint64 records = argValue(args, QStringLiteral("--records"), QStringLiteral("200000")).toLongLong() + 1;
    TComPort port;
    port.setPort(args.value(2));
    QByteArray got;
    got.reserve(records * 64);
    qint64 lines = 0, reads = 0;
    QObject::connect(&port, &TComPort::received, [&](const QByteArray &bytes, bool) {
        ++reads;
        got.append(bytes);
        lines += bytes.count('\n');
    });
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    port.Open();
    port.WriteBytes(LineFormat::commandLine(QStringLiteral("GetLog")));
    while (lines < records && secondsSince(t0) < 600 && port.Connected())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = secondsSince(t0);
    const double cpu = cpuSeconds() - cpu0;
    report("link", seconds, lines, got.size(), reads, recordsNotInOrder(got, records), cpu);
    port.Close();
    return 0;
}

bool lampShows(TShape *lamp, bool on, const QColor &onColour)
{
    return lamp->brushColor() == (on ? onColour : QColor(Qt::white));
}

int panel(const QStringList &args)
{
    const qint64 records = argValue(args, QStringLiteral("--records"), QStringLiteral("200000")).toLongLong() + 1;
    const QString logFile = args.value(3);
    QFile::remove(logFile);

    TQuarvel form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form, 10000)) {
        std::fprintf(stderr, "bench_winport: platform %s\n", qPrintable(QGuiApplication::platformName()));
        die("the window was never shown");
    }
    form.ComPort1->setPort(args.value(2));
    form.ActComPort1->setComPort(form.ComPort1);
    form.svLogdata.FileName = logFile;
    form.edtLogfilename->setText(logFile);
    form.chkbxSaveLog->setChecked(!args.contains(QStringLiteral("--no-log")));
    form.edtOutput->setText(QStringLiteral("GetLog"));
    QTest::qWait(200);

    // Connected after the window's own handler, so it sees each read once the window is done
    // with it.
    QByteArray got;
    got.reserve(records * 64);
    qint64 lines = 0, reads = 0;
    QObject::connect(form.ComPort1, &TComPort::received, [&](const QByteArray &bytes, bool) {
        ++reads;
        got.append(bytes);
        lines += bytes.count('\n');
    });
    QTimer wake; // the loop below looks again at least this often, whatever arrives
    wake.start(50);

    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    form.btnSend->click(); // opens the link and asks, as the operator does
    if (!form.ComPort1->Connected())
        die("the link did not open");
    const auto logged = [&] { return !form.chkbxSaveLog->isChecked() || QFileInfo(logFile).size() >= got.size(); };
    // Until every record came (or the line closed) and the window has shown and logged all of it:
    // a hang-up after the last record may come with the last bytes, before they are shown.
    while (secondsSince(t0) < 600) {
        const bool over = lines >= records || !form.ComPort1->Connected();
        if (over && !form.receiveArea->hasPending() && logged())
            break;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Idle: the last refresh of the receive area and its repaint are done too.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const double seconds = secondsSince(t0);
    const double cpu = cpuSeconds() - cpu0;
    if (!form.ComPort1->Connected())
        std::printf("  the link closed after %lld records: %s\n", (long long)lines, qPrintable(form.ComPort1->lastError()));

    qsizetype bad = recordsNotInOrder(got, records);
    QFile log(logFile);
    if (form.chkbxSaveLog->isChecked() && (!log.open(QIODevice::ReadOnly) || log.readAll() != got)) {
        std::printf("  the log file is not what the link read\n");
        ++bad;
    }
    const QByteArray last = got.sliced(0, std::max<qsizetype>(got.size() - 2, 0)).split('\n').last();
    if (form.mmInput->document()->lastBlock().text().toLatin1() != last) {
        std::printf("  the receive area's last line is not the last record\n");
        ++bad;
    }
    const LineFormat::StatusFlags flags = LineFormat::decodeStatus(last);
    const QColor on(0x00, 0xFF, 0x00), alarm(0xFF, 0x00, 0x00);
    if (!lampShows(form.led1, flags.alarm, alarm) || !lampShows(form.led2, flags.inMotion, on)
        || !lampShows(form.led3, flags.ready, on) || !lampShows(form.led4, flags.programActive, on)) {
        std::printf("  the lamps do not show the last record\n");
        ++bad;
    }
    report("panel", seconds, lines, got.size(), reads, bad, cpu);
    form.ComPort1->Close();
    return 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What the runs of one mode came to.
struct Runs
{
    std::vector<double> rate; // records a second, in run order
    std::vector<double> mbPerSecond;
    std::vector<double> bytesPerRead;
    std::vector<double> cpuShare;
    long long failed = 0;
    long long shortRuns = 0;
    long long bad = 0;
};

int summary(long long expected)
{
    std::map<std::string, Runs> modes;
    char text[512];
    while (std::fgets(text, sizeof text, stdin)) {
        char mode[32] = {};
        double seconds = 0, cpu = 0;
        long long records = 0, bytes = 0, reads = 0, bad = 0;
        if (std::sscanf(text, "@winport|%31[^|]|FAILED", mode) == 1 && std::strstr(text, "|FAILED")) {
            ++modes[mode].failed;
            continue;
        }
        if (std::sscanf(text, "@winport|%31[^|]|%lf|%lld|%lld|%lld|%lld|%lf", mode, &seconds, &records, &bytes, &reads,
                        &bad, &cpu)
                != 7
            || seconds <= 0)
            continue;
        Runs &runs = modes[mode];
        runs.rate.push_back(records / seconds);
        runs.mbPerSecond.push_back(bytes / seconds / 1e6);
        runs.bytesPerRead.push_back(reads > 0 ? double(bytes) / reads : 0);
        runs.cpuShare.push_back(cpu / seconds);
        runs.bad += bad;
        if (records != expected + 1)
            ++runs.shortRuns;
    }
    for (const char *mode : {"loop", "panel"}) {
        const Runs &runs = modes[mode];
        const auto [lo, hi] = std::minmax_element(runs.rate.begin(), runs.rate.end());
        std::printf("%-6s %9.0f records/s (%.0f-%.0f), %.2f MB/s, %.0f bytes a read, CPU %.0f%% of the time; %zu runs, "
                    "%lld failed, %lld short, %lld records bad\n",
                    mode, median(runs.rate), runs.rate.empty() ? 0 : *lo, runs.rate.empty() ? 0 : *hi,
                    median(runs.mbPerSecond), median(runs.bytesPerRead), 100 * median(runs.cpuShare), runs.rate.size(),
                    runs.failed, runs.shortRuns, runs.bad);
    }
    const Runs &loop = modes["loop"];
    const Runs &panel = modes["panel"];
    std::vector<double> pairs;
    for (size_t k = 0; k < std::min(loop.rate.size(), panel.rate.size()); ++k)
        pairs.push_back(panel.rate[k] / loop.rate[k]);
    const double loopRate = median(loop.rate);
    const double panelRate = median(panel.rate);
    const bool met = panelRate >= 0.5 * loopRate && loop.bad + panel.bad == 0 && loop.failed + panel.failed == 0;
    std::printf("ratio  panel / plain loop: %.2fx (median per pair %.2fx), goal >= 0.5x: %s\n",
                loopRate > 0 ? panelRate / loopRate : 0, median(pairs), met ? "met" : "NOT met");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any window is made: a summary needs none.
    if (argc >= 2 && std::strcmp(argv[1], "summary") == 0) {
        long long records = 200000;
        if (argc == 4 && std::strcmp(argv[2], "--records") == 0)
            records = std::atoll(argv[3]);
        return summary(records);
    }
    TQuarvelApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("loop") && args.size() >= 3)
        return loop(args);
    if (mode == QLatin1String("link") && args.size() >= 3)
        return link(args);
    if (mode == QLatin1String("panel") && args.size() >= 4)
        return panel(args);
    std::fprintf(stderr, "usage: bench_winport loop COMn [--records N] [--chunk BYTES] [--total MS]\n"
                         "       bench_winport link COMn [--records N]\n"
                         "       bench_winport panel COMn LOGFILE [--records N] [--no-log]\n"
                         "       bench_winport summary [--records N] < RUN-LINES\n");
    return 2;
}
