// shaker_sim: plays the shaker controller on a serial line, so the panel can be run, tested and
// measured without the machine.

#include "LineAssembler.h"
#include "ShakerModel.h"
#include "SimLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr int ExitLineFailed = 1;
constexpr int ExitUsage = 2;

// Records sent unasked are dropped while this much is still waiting to go out: a client that
// keeps the port open without reading must not make the simulator grow without bound.
constexpr qsizetype SpontaneousBacklogBytes = 64 * 1024;
// The flood is generated as the line takes it, never more than this far ahead.
constexpr qsizetype FloodAheadBytes = 4096;
// How long a finished flood waits for the client to read its tail before the line closes.
constexpr int FloodTailWaitMs = 10000;

const char Description[] = R"(Simulated shaker controller for the Quarvel operator panel.

Serves one serial line, 9600 baud 8N1, raw, no flow control, on one of:
  --link PATH    a new pseudo-terminal, published as the symlink PATH (e.g.
                 /dev/ttyQS0, or /dev/com1, the panel's first port) and
                 removed again on exit. Clients may open and close it at will.
                 An existing PATH is replaced only if it is a symlink that
                 leads to a pseudo-terminal (/dev/pts/N, judged after
                 resolving it); anything else there makes the simulator refuse.
  --port DEVICE  an existing serial device.

Commands, one per line ending CR LF, case-insensitive:
  GetLog       one status record (LOG;...; 17 fields, each followed by ";")
  START        start shaking at the set speed
  STOP         stop shaking, ends a running program
  SPEED n      set speed, 20..500 rpm
  PROGRAM n    run program n (1..9), PROGRAM 0 ends it
  ALARM        raise an alarm: motion stops at once, not ready
  RESET        clear the alarm
  STATUS       the state in one readable line
  HELP         the command list
Each answer ends CR LF. Errors start with "ERR", unknown commands included.
Empty lines are ignored. Lines over 256 characters are answered with an error.

--delay holds back answers only; --chunk and --chunk-pause act on everything
sent: answers, --every records, the flood. The flood starts when the first
line arrives from the client (its answer goes first), so a benchmark decides
when it begins. On a link, records due while no client has the port open are
dropped, and what a client leaves unread when it closes the port is
discarded: the next client starts with fresh texts, not a backlog.

Stops on SIGINT, SIGTERM or SIGHUP. Exit status: 0 when stopped, hung up or the
flood is done; 1 when the line fails; 2 for bad options or a line that cannot
be opened.)";

qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void say(const QString &text)
{
    std::fprintf(stderr, "shaker_sim: %s\n", qPrintable(text));
}

struct Options
{
    QString linkPath;
    QString devicePath;
    qint64 delayMs = 0;
    qint64 chunkBytes = 0; // 0: texts go out whole
    qint64 chunkPauseMs = 0;
    qint64 everyMs = 0;    // 0: no records unasked
    qint64 floodCount = 0;
    bool exitAfterFlood = false;
    qint64 hangupAfterMs = 0; // 0: never
    bool verbose = false;
};

// Parses argv into options; on failure says why and returns false.
bool parseOptions(const QStringList &arguments, Options &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description));
    parser.addHelpOption();
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Serve on a new pseudo-terminal published as the symlink <path>."),
                                  QStringLiteral("path"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Serve on the existing serial <device>."),
                                  QStringLiteral("device"));
    const QCommandLineOption delay(QStringLiteral("delay"),
                                   QStringLiteral("Wait <ms> milliseconds before sending each answer."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption chunk(QStringLiteral("chunk"),
                                   QStringLiteral("Send every text in pieces of <n> bytes (0: whole)."),
                                   QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption chunkPause(QStringLiteral("chunk-pause"),
                                        QStringLiteral("Pause <ms> milliseconds between the pieces of a text."),
                                        QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption every(QStringLiteral("every"),
                                   QStringLiteral("Send a status record unasked every <sec> seconds (fractions allowed)."),
                                   QStringLiteral("sec"));
    const QCommandLineOption flood(QStringLiteral("flood"),
                                   QStringLiteral("Send <n> status records as fast as the line takes them, starting "
                                                  "with the first line received; then go on serving."),
                                   QStringLiteral("n"));
    const QCommandLineOption exitAfterFlood(QStringLiteral("exit-after-flood"),
                                            QStringLiteral("With --flood: once the client has read the flood, "
                                                           "close the line and exit."));
    const QCommandLineOption hangupAfter(QStringLiteral("hangup-after"),
                                         QStringLiteral("Close the line (and remove the link) after <sec> seconds "
                                                        "and exit, as if the device were switched off."),
                                         QStringLiteral("sec"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Log every line received and every answer on stderr."));
    parser.addOptions({link, port, delay, chunk, chunkPause, every, flood, exitAfterFlood, hangupAfter, verbose});
    parser.process(arguments); // --help and unknown options end here

    const auto fail = [](const QString &why) {
        say(why + QStringLiteral(" (see --help)"));
        return false;
    };
    const auto whole = [&](const QCommandLineOption &option, qint64 min, qint64 &out) {
        bool ok = false;
        out = parser.value(option).toLongLong(&ok);
        return ok && out >= min;
    };
    const auto seconds = [&](const QCommandLineOption &option, qint64 &outMs) {
        bool ok = false;
        const double value = parser.value(option).toDouble(&ok);
        outMs = ok && std::isfinite(value) ? qint64(std::llround(value * 1000)) : 0;
        return ok && outMs > 0 && value < 1e9;
    };

    if (parser.isSet(link) == parser.isSet(port))
        return fail(QStringLiteral("give exactly one of --link PATH and --port DEVICE"));
    options.linkPath = parser.value(link);
    options.devicePath = parser.value(port);
    if (!whole(delay, 0, options.delayMs))
        return fail(QStringLiteral("--delay needs a whole number of milliseconds"));
    if (!whole(chunk, 0, options.chunkBytes))
        return fail(QStringLiteral("--chunk needs a whole number of bytes"));
    if (!whole(chunkPause, 0, options.chunkPauseMs))
        return fail(QStringLiteral("--chunk-pause needs a whole number of milliseconds"));
    if (parser.isSet(every) && !seconds(every, options.everyMs))
        return fail(QStringLiteral("--every needs a positive number of seconds, 0.001 at least"));
    if (parser.isSet(flood) && !whole(flood, 1, options.floodCount))
        return fail(QStringLiteral("--flood needs a record count of 1 or more"));
    options.exitAfterFlood = parser.isSet(exitAfterFlood);
    if (options.exitAfterFlood && !parser.isSet(flood))
        return fail(QStringLiteral("--exit-after-flood goes with --flood"));
    if (parser.isSet(hangupAfter) && !seconds(hangupAfter, options.hangupAfterMs))
        return fail(QStringLiteral("--hangup-after needs a positive number of seconds, 0.001 at least"));
    options.verbose = parser.isSet(verbose);
    return true;
}

// Shown in the verbose log without its line ending; other control characters as \xNN.
QString printable(QByteArrayView text)
{
    QString out;
    for (char c : text) {
        if (c == '\r' || c == '\n')
            continue;
        if (uchar(c) < 32 || uchar(c) >= 127)
            out += QStringLiteral("\\x%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(c);
    }
    return out;
}

class Simulator
{
public:
    Simulator(const Options &options, SimLine &line, int signalFd)
        : m_options(options), m_line(line), m_signalFd(signalFd), m_model(monotonicMs)
    {
    }

    int run()
    {
        m_startedMs = monotonicMs();
        m_nextRecordMs = m_startedMs + m_options.everyMs;
        for (;;) {
            const qint64 now = monotonicMs();
            if (m_options.hangupAfterMs > 0 && now - m_startedMs >= m_options.hangupAfterMs) {
                say(QStringLiteral("hanging up"));
                m_line.close();
                return 0;
            }
            releaseDueAnswers(now);
            if (m_options.everyMs > 0 && now >= m_nextRecordMs) {
                sendUnasked(m_model.statusRecord());
                // A stall (the machine suspended) costs records, not a burst of them.
                m_nextRecordMs = std::max(m_nextRecordMs + m_options.everyMs, now + 1);
            }
            // Until the line is full or the flood is out: only then is there anything to wait for.
            do {
                refillFlood();
                if (!send(monotonicMs()))
                    return ExitLineFailed;
            } while (m_tx.empty() && floodWantsMore());
            if (floodFinished()) {
                m_line.waitUntilRead(FloodTailWaitMs);
                say(QStringLiteral("flood of %1 records sent, closing").arg(m_options.floodCount));
                m_line.close();
                return 0;
            }

            pollfd fds[3] = {
                {m_line.fd(), short(POLLIN | (wantsToWrite(monotonicMs()) ? POLLOUT : 0)), 0},
                {m_signalFd, POLLIN, 0},
                {m_line.clientWatchFd(), POLLIN, 0},
            };
            if (::poll(fds, fds[2].fd >= 0 ? 3 : 2, pollTimeout(monotonicMs())) < 0) {
                if (errno == EINTR)
                    continue;
                say(QStringLiteral("poll failed"));
                return ExitLineFailed;
            }
            if (fds[1].revents & POLLIN) {
                signalfd_siginfo info{};
                if (::read(m_signalFd, &info, sizeof info) > 0)
                    say(QStringLiteral("stopped by signal %1").arg(info.ssi_signo));
                m_line.close();
                return 0;
            }
            if (fds[2].revents & POLLIN)
                clientsChanged();
            if ((fds[0].revents & POLLIN) && !receive(monotonicMs()))
                return ExitLineFailed;
            if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) {
                say(QStringLiteral("the line hung up"));
                return ExitLineFailed;
            }
        }
    }

private:
    struct Chunk
    {
        QByteArray bytes;
        bool pauseAfter; // more of the same text follows
    };
    struct DelayedAnswer
    {
        qint64 dueMs;
        QByteArray text;
    };

    void verbose(const QString &text)
    {
        if (m_options.verbose)
            say(text);
    }

    bool receive(qint64 now)
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_line.fd(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return true;
            if (n <= 0) {
                say(n == 0 ? QStringLiteral("the line was closed") : QStringLiteral("reading the line failed"));
                return false;
            }
            QList<LineAssembler::Line> lines;
            m_input.feed(QByteArrayView(buffer, n), lines);
            for (const LineAssembler::Line &line : lines)
                answer(line, now);
        }
    }

    void answer(const LineAssembler::Line &line, qint64 now)
    {
        const QByteArray text = line.overlong ? ShakerModel::overlongLineAnswer() : m_model.handleLine(line.text);
        verbose(QStringLiteral("<- ") + (line.overlong ? QStringLiteral("(overlong line)") : printable(line.text)));
        for (const QByteArray &answerLine : text.split('\n')) {
            if (!answerLine.isEmpty())
                verbose(QStringLiteral("-> ") + printable(answerLine));
        }
        if (!text.isEmpty()) {
            if (m_options.delayMs > 0)
                m_delayed.push_back({now + m_options.delayMs, text});
            else
                queueText(text);
        }
        if (m_options.floodCount > 0 && !m_floodStarted) {
            m_floodStarted = true;
            verbose(QStringLiteral("flood of %1 records begins").arg(m_options.floodCount));
        }
    }

    // A real device sends its records whether anyone listens or not; what nobody can read is
    // lost on the wire, not kept for whoever opens the port later.
    void sendUnasked(const QByteArray &record)
    {
        if (m_line.clients() == 0) {
            verbose(QStringLiteral("-- nobody has the port open, dropped: ") + printable(record));
        } else if (m_queuedBytes >= SpontaneousBacklogBytes) {
            verbose(QStringLiteral("-- the client is not reading, dropped: ") + printable(record));
        } else {
            verbose(QStringLiteral("-> ") + printable(record));
            queueText(record);
        }
    }

    void clientsChanged()
    {
        if (!m_line.updateClients())
            return;
        verbose(QStringLiteral("clients with the port open: %1").arg(m_line.clients()));
        if (m_line.clients() == 0) {
            m_line.discardUnread();
            m_tx.clear();
            m_txOffset = 0;
            m_queuedBytes = 0;
        }
    }

    void releaseDueAnswers(qint64 now)
    {
        while (!m_delayed.empty() && m_delayed.front().dueMs <= now) {
            queueText(m_delayed.front().text);
            m_delayed.pop_front();
        }
    }

    void queueText(const QByteArray &text)
    {
        const qsizetype size = m_options.chunkBytes > 0 ? qsizetype(m_options.chunkBytes) : text.size();
        for (qsizetype from = 0; from < text.size(); from += size) {
            const qsizetype take = std::min(size, text.size() - from);
            m_tx.push_back({text.sliced(from, take), from + take < text.size()});
        }
        m_queuedBytes += text.size();
    }

    // Behind any delayed answer, so the flood never overtakes the answer that started it.
    bool floodWantsMore() const
    {
        return m_floodStarted && m_floodSent < m_options.floodCount && m_delayed.empty()
               && m_queuedBytes < FloodAheadBytes;
    }

    void refillFlood()
    {
        while (floodWantsMore()) {
            queueText(m_model.statusRecord());
            ++m_floodSent;
        }
    }

    bool floodFinished() const
    {
        return m_options.exitAfterFlood && m_floodSent == m_options.floodCount && m_tx.empty() && m_delayed.empty();
    }

    bool wantsToWrite(qint64 now) const { return !m_tx.empty() && now >= m_pauseUntilMs; }

    bool send(qint64 now)
    {
        while (wantsToWrite(now)) {
            Chunk &chunk = m_tx.front();
            const ssize_t n = ::write(m_line.fd(), chunk.bytes.constData() + m_txOffset,
                                      size_t(chunk.bytes.size() - m_txOffset));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN)
                    return true;
                say(QStringLiteral("writing the line failed"));
                return false;
            }
            m_txOffset += n;
            m_queuedBytes -= n;
            if (m_txOffset == chunk.bytes.size()) {
                if (chunk.pauseAfter)
                    m_pauseUntilMs = now + m_options.chunkPauseMs;
                m_tx.pop_front();
                m_txOffset = 0;
            }
        }
        return true;
    }

    int pollTimeout(qint64 now) const
    {
        qint64 until = -1;
        const auto wakeAt = [&](qint64 ms) { until = until < 0 ? ms : std::min(until, ms); };
        if (!m_delayed.empty())
            wakeAt(m_delayed.front().dueMs);
        if (!m_tx.empty() && now < m_pauseUntilMs)
            wakeAt(m_pauseUntilMs);
        if (m_options.everyMs > 0)
            wakeAt(m_nextRecordMs);
        if (m_options.hangupAfterMs > 0)
            wakeAt(m_startedMs + m_options.hangupAfterMs);
        return until < 0 ? -1 : int(std::clamp<qint64>(until - now, 0, 60'000));
    }

    const Options &m_options;
    SimLine &m_line;
    int m_signalFd;
    ShakerModel m_model;
    LineAssembler m_input{ShakerModel::MaxLineChars};

    qint64 m_startedMs = 0;
    std::deque<DelayedAnswer> m_delayed;
    std::deque<Chunk> m_tx;
    qsizetype m_txOffset = 0;
    qsizetype m_queuedBytes = 0; // in m_tx, not yet written
    qint64 m_pauseUntilMs = 0;

    qint64 m_nextRecordMs = 0;
    bool m_floodStarted = false;
    qint64 m_floodSent = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("shaker_sim"));

    Options options;
    if (!parseOptions(QCoreApplication::arguments(), options))
        return ExitUsage;

    // Blocked before the link exists, so a stop request always finds the link to remove: the
    // signals are taken from the descriptor in the loop, never handled asynchronously.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    if (::sigprocmask(SIG_BLOCK, &stopSignals, nullptr) < 0) {
        say(QStringLiteral("cannot block signals"));
        return ExitUsage;
    }
    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        say(QStringLiteral("cannot create a signalfd"));
        return ExitUsage;
    }
    ::signal(SIGPIPE, SIG_IGN);

    QString error;
    const std::unique_ptr<SimLine> line = options.linkPath.isEmpty()
                                              ? SimLine::openDevice(options.devicePath, &error)
                                              : SimLine::openPty(options.linkPath, &error);
    if (!line) {
        say(error);
        return ExitUsage;
    }
    say(QStringLiteral("serving on %1, 9600 8N1").arg(line->description()));
    const int status = Simulator(options, *line, signalFd).run();
    line->close();
    ::close(signalFd);
    return status;
}
