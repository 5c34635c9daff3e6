// The panel's window in this process, its link open on a pseudo-terminal that a thread of the
// benchmark writes as the device, with display, log file and lamps all in use.
//
//   bench_window throughput [--records N] [--runs R] [--receive-times]
//       Floods N status records as fast as the line takes them; the time runs until the last
//       record is in the log file and the window has drained its pending work. Reference in the
//       same run: `cat` copying the same bytes out of a pseudo-terminal into a file; and the
//       panel with its log not put on the disk each second (fdatasync), for what that costs.
//   bench_window latency [--records N]
//       Writes one record at a time, each switching all four lamps, and times the last byte's
//       write to the lamp's new colour (and to the lamp's repaint). Reference in the same run:
//       a bare QSocketNotifier on another pseudo-terminal, in the same event loop, noticing
//       the record's LF.
//   bench_window soak [--records N]
//       For bench_process: prints the resident memory once the window is up and again after N
//       records have been received and logged.
//   bench_window display ROOT LOGFILE [--receive-times]
//       For bench_display: opens the link on ROOT/dev/com1 with logging on (and the receive
//       area's times shown, as by its context menu, with --receive-times) and stays until
//       killed; the caller floods the line and watches the process from outside.
//   bench_window perpoll [--polls N] [--silent]
//       The operating point in this process: Get Logdata at 1 s, logging on, a thread of the
//       benchmark answering every GetLog with one status record (none with --silent: a link
//       open on which nothing comes). Runs N polls after 3 to settle and prints the process's
//       CPU and wake-ups per poll. Under callgrind only the N polls are
//       counted (the counts are zeroed before them and dumped after them): the instructions per
//       poll are that dump's total over N.
//   bench_window operating ROOT LOGFILE
//       For bench_display: the same window on ROOT/dev/com1, Get Logdata at 1 s, logging on,
//       until killed; the caller plays the device.
//   bench_window idle ROOT LOGFILE [--no-disk-flush]
//       For bench_process: opens the link on ROOT/dev/com1, polls every 10 s, logs, and stays
//       until killed; the caller plays the device and reads this process's CPU time. With
//       --no-disk-flush the log is not put on the disk each second, for the comparison.

#include "BenchSupport.h"
#include "main/lamps/TShape.h"
#include "main/Main.h"
#include "main/receive/ReceiveArea.h"
#include "main/receive/ReceiveView.h"
#include "main/status/ErrorReport.h"
#include "PanelFixture.h"
#include "serial/TComPort.h"
#include "TempTree.h"

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <valgrind/callgrind.h>
#include <sys/stat.h>
#include <sys/wait.h>

using bench::Clock;
using bench::fileBytes;
using bench::recordsNotMatching;

namespace {

// Lets a benchmark look at the window after every delivered event, so a lamp's change is seen
// the moment the handler that made it returns.
class BenchApp : public TQuarvelApplication
{
public:
    using TQuarvelApplication::TQuarvelApplication;
    // receiver, event type, when its delivery began
    std::function<void(QObject *, QEvent::Type, Clock::time_point)> afterEvent;
    std::function<void(QObject *, QEvent *)> beforeEvent;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (beforeEvent)
            beforeEvent(receiver, event);
        if (!afterEvent)
            return TQuarvelApplication::notify(receiver, event);
        const QEvent::Type type = event->type();
        const auto start = Clock::now();
        const bool result = TQuarvelApplication::notify(receiver, event);
        afterEvent(receiver, type, start);
        return result;
    }
};

int argValue(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

// --receive-times: the receive area shows its times, as by its context menu.
bool receiveTimes = false;

void showReceiveTimes(TQuarvel &form)
{
    if (receiveTimes)
        static_cast<ReceiveView *>(form.mmInput)->setShowTimes(true);
}

[[noreturn]] void die(const char *what)
{
    std::fprintf(stderr, "bench_window: %s\n", what);
    std::exit(1);
}

// The window with its link open on ROOT/dev/com1 and logging to logFile, shown and painted.
std::unique_ptr<TQuarvel> openPanel(const QString &root, const QString &logFile)
{
    auto form = std::make_unique<TQuarvel>();
    usePortTree(*form, root);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get(), 10000))
        die("the window was never shown");
    try {
        form->btnSend->click(); // the first send opens the link, as an operator's would
    } catch (const std::exception &e) {
        die(e.what());
    }
    if (!form->ComPort1->Connected())
        die("the link did not open");
    form->svLogdata.FileName = logFile;
    form->chkbxSaveLog->setChecked(true);
    QTest::qWait(200);
    return form;
}

// The tests' panel on a pseudo-terminal of its own, with the link open and logging on; the
// benchmark's writer thread plays the device, so the master blocks instead of polling.
struct Rig : PanelFixture
{
    QString logFile = logPath();

    Rig() : PanelFixture({.windowLater = true})
    {
        bench::prepareBlocking(pty);
        QFile(logFile).open(QIODevice::WriteOnly); // exists before the first record, for fstat
        openWindow();
        openLink();
        if (!form->ComPort1->Connected())
            die("the link did not open");
        logTo(logFile);
        showReceiveTimes(*form);
        QTest::qWait(200);
    }

    int lampFlags() const
    {
        const auto on = [](TShape *s) { return s->brushColor() != LampColour::Off; };
        return (on(form->led2) ? 1 : 0) | (on(form->led4) ? 2 : 0) | (on(form->led1) ? 4 : 0) | (on(form->led3) ? 8 : 0);
    }
};

off_t fileSize(int fd)
{
    struct stat st{};
    ::fstat(fd, &st);
    return st.st_size;
}

struct ThroughputResult
{
    double seconds = 0;
    qsizetype bad = 0;
    qsizetype lines = 0; // CR LF line ends in the output file
    long rssGrowthKb = 0;
};

ThroughputResult panelThroughput(BenchApp &app, const QByteArray &stream, unsigned records, bool syncToDisk = true)
{
    Rig rig;
    rig.form->logWriter.syncToDisk = syncToDisk;
    const UniqueFd logFd(::open(QFile::encodeName(rig.logFile).constData(), O_RDONLY | O_CLOEXEC));
    QTimer wake; // the loop below re-checks the log at least this often, whatever arrives
    wake.start(50);
    const long rssBefore = residentKiB();

    const auto t0 = Clock::now();
    std::thread writer([&] { rig.pty.write(stream); });
    while ((fileSize(logFd.get()) < stream.size() || rig.form->receiveArea->hasPending()) && bench::secondsSince(t0) < 120)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    // Idle: the last refresh of the receive area and its repaint are done too.
    for (int i = 0; i < 3; ++i)
        app.processEvents();
    ThroughputResult r;
    r.seconds = bench::secondsSince(t0);
    writer.join();
    r.rssGrowthKb = residentKiB() - rssBefore;

    const QByteArray log = fileBytes(rig.logFile);
    r.lines = log.count("\r\n");
    r.bad = recordsNotMatching(log, stream);
    const QByteArray last = stream.sliced(0, stream.size() - 2).split('\n').last();
    if (rig.form->mmInput->document()->lastBlock().text().toLatin1() != last) {
        std::printf("  the receive area's last line is not the last record\n");
        ++r.bad;
    }
    if (rig.lampFlags() != int(bench::floodFlags(records - 1))) {
        std::printf("  the lamps do not show the last record\n");
        ++r.bad;
    }
    return r;
}

ThroughputResult catThroughput(const QByteArray &stream)
{
    PtyPair pty;
    bench::prepareBlocking(pty);
    TempTree tree;
    const QByteArray out = QFile::encodeName(tree.path(QStringLiteral("cat.out")));
    UniqueFd slave = pty.openSlaveRaw(false);
    UniqueFd outFd(::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(slave.get(), 0);
        ::dup2(outFd.get(), 1);
        ::execlp("cat", "cat", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    slave.reset();
    ::usleep(100000); // cat is waiting in its first read

    ThroughputResult r;
    const auto t0 = Clock::now();
    std::thread writer([&] { pty.write(stream); });
    while (fileSize(outFd.get()) < stream.size() && bench::secondsSince(t0) < 120)
        ::usleep(1000);
    r.seconds = bench::secondsSince(t0);
    writer.join();
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    outFd.reset();
    const QByteArray copied = fileBytes(QString::fromLocal8Bit(out));
    r.lines = copied.count("\r\n");
    r.bad = recordsNotMatching(copied, stream);
    return r;
}

int throughput(BenchApp &app, const QStringList &args)
{
    const unsigned records = unsigned(argValue(args, QStringLiteral("--records"), 200000));
    const int runs = argValue(args, QStringLiteral("--runs"), 3);
    const QByteArray stream = bench::statusStream(records);
    const double mb = double(stream.size()) / 1e6;
    std::printf("throughput: %u records, %.2f MB, %.1f bytes per record, %d runs each\n", records, mb,
                double(stream.size()) / records, runs);

    std::vector<double> panelRate, catRate, unsyncedRate;
    qsizetype bad = 0, catBad = 0;
    long worstGrowthKb = 0;
    for (int i = 0; i < runs; ++i) {
        const ThroughputResult c = catThroughput(stream);
        // Which of the two panels goes first alternates, so that neither always meets a warm cache.
        ThroughputResult p, u;
        if (i % 2 == 0) {
            p = panelThroughput(app, stream, records);
            u = panelThroughput(app, stream, records, false);
        } else {
            u = panelThroughput(app, stream, records, false);
            p = panelThroughput(app, stream, records);
        }
        std::printf("  run %d: cat %.3f s (%.0f records/s, %lld lines)  panel %.3f s (%.0f records/s, %lld log lines, "
                    "%lld not matching), RSS +%ld KiB  panel without disk flush %.3f s (%.0f records/s)\n",
                    i + 1, c.seconds, records / c.seconds, static_cast<long long>(c.lines), p.seconds,
                    records / p.seconds, static_cast<long long>(p.lines), static_cast<long long>(p.bad), p.rssGrowthKb,
                    u.seconds, records / u.seconds);
        std::fflush(stdout);
        panelRate.push_back(records / p.seconds);
        catRate.push_back(records / c.seconds);
        unsyncedRate.push_back(records / u.seconds);
        bad += p.bad + std::abs(p.lines - qsizetype(records));
        bad += u.bad + std::abs(u.lines - qsizetype(records));
        catBad += c.bad;
        worstGrowthKb = std::max(worstGrowthKb, p.rssGrowthKb);
    }
    const double p = bench::median(panelRate), c = bench::median(catRate);
    const double bpr = double(stream.size()) / records;
    bench::row("receive: records/s, display+log+lamps",
               bench::fmt("%.0f/s", p) + bench::fmt(" (%.1f MB/s)", p * bpr / 1e6),
               "cat " + bench::fmt("%.0f/s", c) + bench::fmt(" (%.1f MB/s)", c * bpr / 1e6), p / c,
               ">= 200000/s", bench::metText(p >= 200000));
    const double u = bench::median(unsyncedRate);
    bench::row("log: records/s, on the disk each second", bench::fmt("%.0f/s", p), "not flushed " + bench::fmt("%.0f/s", u),
               p / u, ">= 0.90x", bench::metText(p >= 0.9 * u));
    bench::row("receive: records lost or merged", bench::fmt("%.0f", double(bad)) + bench::fmt(" of %.0f", double(records) * runs * 2),
               "cat " + bench::fmt("%.0f", double(catBad)), NAN, "0", bench::metText(bad == 0));
    bench::row("receive: RSS growth over " + bench::fmt("%.0f", records) + " records",
               bench::fmt("%.1f MB", worstGrowthKb / 1024.0) + " (worst run)", "-", NAN, "< 30 MB",
               bench::metText(worstGrowthKb < 30 * 1024));
    return 0;
}

int latency(BenchApp &app, const QStringList &args)
{
    const int perSide = argValue(args, QStringLiteral("--records"), 1000);
    constexpr int Block = 100;  // records in a row on one side before the writer switches
    constexpr int Warmup = 20;  // per side, not counted

    Rig rig;
    PtyPair refPty;
    bench::prepareBlocking(refPty);
    UniqueFd refFd = refPty.openSlaveRaw(true);

    std::mutex m;
    std::condition_variable cv;
    int changes[2] = {0, 0};       // 0 reference, 1 panel
    Clock::time_point changedAt[2];
    Clock::time_point paintedAt[2];
    bool paintPending[2] = {false, false};

    // The reference's own widget, the size of a lamp: the bare notifier switches its colour as
    // the panel switches its lamp, so both pay for a repaint on the same display.
    QWidget refWidget;
    refWidget.setWindowTitle(QStringLiteral("reference"));
    refWidget.resize(25, 20);
    refWidget.setAutoFillBackground(true);
    refWidget.show();
    if (!QTest::qWaitForWindowExposed(&refWidget, 10000))
        die("the reference widget was never shown");
    bool refOn = false;

    QSocketNotifier refNotifier(refFd.get(), QSocketNotifier::Read);
    QObject::connect(&refNotifier, &QSocketNotifier::activated, [&] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(refFd.get(), buf, sizeof buf)) > 0) {
            if (std::memchr(buf, '\n', size_t(n))) {
                refOn = !refOn;
                QPalette p = refWidget.palette();
                p.setColor(QPalette::Window, refOn ? QColor(0, 255, 0) : QColor(Qt::white));
                refWidget.setPalette(p);
                const auto t = Clock::now();
                std::lock_guard lock(m);
                changedAt[0] = t;
                ++changes[0];
                paintPending[0] = true;
                cv.notify_one();
            }
        }
    });

    QColor shown = rig.form->led2->brushColor();
    TShape *lamp = rig.form->led2;
    // How long the panel's receive handler runs per record, to tell it from the wake-up.
    std::vector<double> handlerUs;
    handlerUs.reserve(size_t(perSide) * 2);
    app.afterEvent = [&](QObject *receiver, QEvent::Type type, Clock::time_point start) {
        if (type == QEvent::SockAct && receiver->parent() == rig.form->ComPort1)
            handlerUs.push_back(bench::microsBetween(start, Clock::now()));
        if (lamp->brushColor() != shown) {
            const auto t = Clock::now();
            shown = lamp->brushColor();
            std::lock_guard lock(m);
            changedAt[1] = t;
            ++changes[1];
            paintPending[1] = true;
            cv.notify_one();
        } else if (type == QEvent::Paint && (receiver == lamp || receiver == &refWidget)) {
            const int side = receiver == lamp ? 1 : 0;
            const auto t = Clock::now();
            std::lock_guard lock(m);
            if (paintPending[side]) {
                paintedAt[side] = t;
                paintPending[side] = false;
                cv.notify_one();
            }
        }
    };

    std::vector<double> lat[2], paintLat[2];
    int timeouts = 0;
    QEventLoop loop;
    std::thread writer([&] {
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> gapUs(2000, 5000);
        unsigned seq = 0;
        int sent[2] = {0, 0};
        const int total = perSide + Warmup;
        for (int block = 0; sent[0] < total || sent[1] < total; ++block) {
            const int side = block % 2;
            for (int i = 0; i < Block && sent[side] < total; ++i, ++sent[side]) {
                // All four lamps on, then all off, so every record changes each of them.
                const QByteArray rec = bench::statusRecord(++seq, (sent[side] % 2) ? 0x0 : 0xF);
                const int fd = side ? rig.pty.master() : refPty.master();
                int before;
                {
                    std::lock_guard lock(m);
                    before = changes[side];
                }
                const auto t = Clock::now();
                if (::write(fd, rec.constData(), size_t(rec.size())) != rec.size())
                    std::abort();
                std::unique_lock lock(m);
                if (!cv.wait_for(lock, std::chrono::seconds(2), [&] { return changes[side] > before; })) {
                    ++timeouts;
                    continue;
                }
                if (sent[side] >= Warmup)
                    lat[side].push_back(bench::microsBetween(t, changedAt[side]));
                if (cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return !paintPending[side]; }) &&
                    sent[side] >= Warmup)
                    paintLat[side].push_back(bench::microsBetween(t, paintedAt[side]));
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::microseconds(gapUs(rng)));
            }
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    writer.join();
    app.afterEvent = nullptr;
    refFd.reset();

    const double p50 = bench::percentile(lat[1], 0.5), p99 = bench::percentile(lat[1], 0.99);
    const double r50 = bench::percentile(lat[0], 0.5), r99 = bench::percentile(lat[0], 0.99);
    std::printf("latency: %zu panel and %zu reference records, %d time-outs; panel max %.0f us, reference max %.0f us\n",
                lat[1].size(), lat[0].size(), timeouts, bench::percentile(lat[1], 1.0), bench::percentile(lat[0], 1.0));
    bench::row("latency last byte -> lamp colour, p50", bench::fmt("%.0f us", p50),
               "bare notifier " + bench::fmt("%.0f us", r50), p50 / r50, "-", "-");
    bench::row("latency last byte -> lamp colour, p99", bench::fmt("%.0f us", p99),
               "bare notifier " + bench::fmt("%.0f us", r99), p99 / r99, "<= 2 ms",
               bench::metText(p99 <= 2000 && timeouts == 0 && lat[1].size() == size_t(perSide)));
    std::printf("  panel receive handler per record: p50 %.0f us, p99 %.0f us (%zu calls)\n",
                bench::percentile(handlerUs, 0.5), bench::percentile(handlerUs, 0.99), handlerUs.size());
    bench::row("  latency: receive handler run time, p50", bench::fmt("%.0f us", bench::percentile(handlerUs, 0.5)),
               "-", NAN, "-", "-");
    bench::row("latency last byte -> lamp repainted, p99", bench::fmt("%.0f us", bench::percentile(paintLat[1], 0.99)),
               "bare notifier " + bench::fmt("%.0f us", r99), bench::percentile(paintLat[1], 0.99) / r99, "-", "-");
    // Both sides repainted: the figure that tells whether drawing less made the lamps later.
    const double d50 = bench::percentile(paintLat[1], 0.5), b50 = bench::percentile(paintLat[0], 0.5);
    const double d99 = bench::percentile(paintLat[1], 0.99), b99 = bench::percentile(paintLat[0], 0.99);
    bench::row("latency last byte -> lamp repainted, p50", bench::fmt("%.0f us", d50),
               "bare notifier->widget " + bench::fmt("%.0f us", b50), d50 / b50, "<= 1.4x", bench::metText(d50 <= 1.4 * b50));
    bench::row("  latency last byte -> lamp repainted, p99 (widget reference)", bench::fmt("%.0f us", d99),
               "bare notifier->widget " + bench::fmt("%.0f us", b99), d99 / b99, "-", "-");
    return timeouts == 0 ? 0 : 1;
}

int soak(BenchApp &app, const QStringList &args)
{
    const unsigned records = unsigned(argValue(args, QStringLiteral("--records"), 1000000));
    qsizetype total = 0;
    {
        char buf[96];
        for (unsigned i = 0; i < records; ++i)
            total += bench::appendStatusRecord(buf, i, bench::floodFlags(i));
    }
    Rig rig;
    QTest::qWait(500);
    const long rssShown = residentKiB();

    const UniqueFd logFd(::open(QFile::encodeName(rig.logFile).constData(), O_RDONLY | O_CLOEXEC));
    QTimer wake;
    wake.start(50);
    const auto t0 = Clock::now();
    std::thread writer([&] {
        // Made piece by piece, so the stream itself adds nothing to the memory measured.
        constexpr unsigned Piece = 1000;
        for (unsigned i = 0; i < records; i += Piece)
            rig.pty.write(bench::statusStream(std::min(Piece, records - i), i));
    });
    while (fileSize(logFd.get()) < total && bench::secondsSince(t0) < 600)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    for (int i = 0; i < 3; ++i)
        app.processEvents();
    const double seconds = bench::secondsSince(t0);
    writer.join();
    QTest::qWait(500);
    const long rssAfter = residentKiB();
    const bool complete = fileSize(logFd.get()) == total;
    std::printf("@soak|%ld|%ld|%.3f|%u|%s\n", rssShown, rssAfter, seconds, records, complete ? "complete" : "incomplete");
    return complete ? 0 : 1;
}

// The window on ROOT/dev/com1, logging to LOGFILE and nothing else, until killed: the panel
// process that bench_display floods on a real display.
int display(const QStringList &args)
{
    if (args.size() < 4)
        die("display needs ROOT and LOGFILE");
    auto form = openPanel(args[2], args[3]);
    showReceiveTimes(*form);
    return QApplication::exec();
}

int idle(const QStringList &args)
{
    if (args.size() < 4)
        die("idle needs ROOT and LOGFILE");
    auto form = openPanel(args[2], args[3]);
    form->logWriter.syncToDisk = !args.contains(QStringLiteral("--no-disk-flush"));
    form->chkbxLogdata->setChecked(true); // poll every 10 s, the cycle the window starts with
    return QApplication::exec();
}

// Get Logdata ticked with a 1 s cycle, as an operator sets it.
void pollEverySecond(TQuarvel &form)
{
    form.edtLogCyle->setText(QStringLiteral("1"));
    form.edtLogCyleExit();
    form.chkbxLogdata->setChecked(true);
}

int perPoll(BenchApp &app, const QStringList &args)
{
    const int polls = argValue(args, QStringLiteral("--polls"), 20);
    const bool silent = args.contains(QStringLiteral("--silent"));
    constexpr int Settle = 3;
    Rig rig;
    // As after hours at work: the receive area holds all the lines it keeps, so every new line
    // also cuts the oldest. Put there directly (through the port, a flood takes minutes under
    // callgrind).
    {
        QList<LineFormat::RxText> lines;
        for (unsigned i = 0; i < 10000; ++i)
            lines.append({bench::statusRecord(1000000 + i, 0x9).chopped(1), true});
        rig.form->receiveArea->addLines(lines);
        rig.form->receiveArea->flush();
        QTest::qWait(200);
    }
    pollEverySecond(*rig.form);
    std::atomic<int> asked{0};
    std::atomic<bool> done{false};
    std::atomic<pid_t> deviceTid{0};
    // The device: one record per GetLog, the lamps' flags the same each time (a shaker at work).
    std::thread device([&] {
        deviceTid = pid_t(::gettid());
        QByteArray got;
        unsigned seq = 0;
        while (!done) {
            pollfd p{rig.pty.master(), POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                continue;
            char buf[256];
            const ssize_t n = ::read(rig.pty.master(), buf, sizeof buf);
            if (n <= 0)
                continue;
            got.append(buf, n);
            for (qsizetype at; (at = got.indexOf("GetLog\r\n")) >= 0;) {
                got.remove(0, at + 8);
                ++asked;
                if (!silent) {
                    const QByteArray rec = bench::statusRecord(++seq, 0x9);
                    if (::write(rig.pty.master(), rec.constData(), size_t(rec.size())) != rec.size())
                        std::abort();
                }
            }
        }
    });
    const auto waitPolls = [&](int count) {
        const int until = asked + count;
        while (asked < until)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The answer's handling and its repaint.
        QTest::qWait(300);
    };
    waitPolls(Settle);
    // Per thread of the panel's (by name), not the device's.
    const auto switches = [&] {
        std::map<QString, long> byThread;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (tid.toInt() == deviceTid)
                continue;
            QFile status(tasks.filePath(tid + QStringLiteral("/status")));
            if (!status.open(QIODevice::ReadOnly))
                continue;
            QString name;
            long sum = 0;
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Name:"))
                    name = QString::fromUtf8(line.mid(5).trimmed());
                if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                    sum += line.mid(line.indexOf(':') + 1).trimmed().toLong();
            }
            byThread[tid.toInt() == ::getpid() ? QStringLiteral("window thread") : name] += sum;
        }
        return byThread;
    };
    // Which timers fire, and whose: each is a wake-up of its own unless it shares one.
    std::map<QString, int> timers;
    // What is painted, per widget: a record should paint only what it changed.
    std::map<QString, std::pair<int, qint64>> painted; // paints, pixels
    app.beforeEvent = [&](QObject *receiver, QEvent *event) {
        if (event->type() != QEvent::Paint)
            return;
        qint64 pixels = 0;
        for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
            pixels += qint64(r.width()) * r.height();
        QString name = QString::fromLatin1(receiver->metaObject()->className());
        if (!receiver->objectName().isEmpty())
            name += QLatin1Char(' ') + receiver->objectName();
        else if (receiver->parent() && !receiver->parent()->objectName().isEmpty())
            name += QStringLiteral(" in ") + receiver->parent()->objectName();
        auto &[count, area] = painted[name];
        ++count;
        area += pixels;
    };
    app.afterEvent = [&](QObject *receiver, QEvent::Type type, Clock::time_point) {
        if (type != QEvent::Timer)
            return;
        QObject *owner = receiver;
        while (owner && owner->objectName().isEmpty() && owner->parent() && !owner->isWidgetType())
            owner = owner->parent();
        QString name = QString::fromLatin1(receiver->metaObject()->className());
        if (auto *timer = qobject_cast<QTimer *>(receiver))
            name += QStringLiteral(" %1 ms%2").arg(timer->interval()).arg(timer->isSingleShot() ? QStringLiteral(" single") : QString());
        if (owner != receiver)
            name += QStringLiteral(" in ") + QString::fromLatin1(owner->metaObject()->className()) + QLatin1Char(' ') + owner->objectName();
        ++timers[name];
    };
    rusage before{}, after{};
    const std::map<QString, long> switches0 = switches();
    ::getrusage(RUSAGE_SELF, &before);
    const auto t0 = Clock::now();
    CALLGRIND_ZERO_STATS;
    waitPolls(polls);
    CALLGRIND_DUMP_STATS_AT("operating point");
    const double seconds = bench::secondsSince(t0);
    ::getrusage(RUSAGE_SELF, &after);
    std::map<QString, long> perThread = switches();
    long wakeups = 0;
    for (auto &[name, count] : perThread) {
        count -= switches0.count(name) ? switches0.at(name) : 0;
        wakeups += count;
    }
    app.afterEvent = nullptr;
    app.beforeEvent = nullptr;
    done = true;
    device.join();
    const auto us = [](const timeval &t) { return t.tv_sec * 1e6 + t.tv_usec; };
    const double cpuUs = us(after.ru_utime) + us(after.ru_stime) - us(before.ru_utime) - us(before.ru_stime);
    std::printf("perpoll: %d polls%s in %.2f s: CPU %.0f us per poll (the device's thread included), %.2f context switches a second of the panel's threads (%ld)\n", polls,
                silent ? " (no answers)" : "", seconds, cpuUs / polls, wakeups / seconds, wakeups);
    for (const auto &[name, paint] : painted)
        std::printf("  painted: %5.2f times and %7.0f pixels a poll  %s\n", double(paint.first) / polls,
                    double(paint.second) / polls, qPrintable(name));
    for (const auto &[name, count] : perThread)
        std::printf("  context switches: %5.2f a second  %s\n", count / seconds, qPrintable(name));
    for (const auto &[name, count] : timers)
        std::printf("  timer events: %5.2f a second  %s\n", count / seconds, qPrintable(name));
    return 0;
}

int operating(const QStringList &args)
{
    if (args.size() < 4)
        die("operating needs ROOT and LOGFILE");
    auto form = openPanel(args[2], args[3]);
    pollEverySecond(*form);
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    BenchApp app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    receiveTimes = args.contains(QStringLiteral("--receive-times"));
    if (mode == QLatin1String("throughput"))
        return throughput(app, args);
    if (mode == QLatin1String("latency"))
        return latency(app, args);
    if (mode == QLatin1String("soak"))
        return soak(app, args);
    if (mode == QLatin1String("idle"))
        return idle(args);
    if (mode == QLatin1String("perpoll"))
        return perPoll(app, args);
    if (mode == QLatin1String("operating"))
        return operating(args);
    if (mode == QLatin1String("display"))
        return display(args);
    std::fprintf(stderr, "usage: bench_window throughput|latency|soak|idle ...\n");
    return 2;
}
