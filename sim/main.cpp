// shaker_sim: plays the shaker controller on a serial line, so the panel can be run, tested and
// measured without the machine.

#include "fd/UniqueFd.h"
#include "SimLine.h"
#include "SimServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Returned by serve() for a failure on a line that was already open: a failed read, write or poll,
// or a hang-up from the other end.
constexpr int ExitLineFailed = 1;
// main() returns this when parseOptions() gives false or the line cannot be opened, and also when
// the stop signals cannot be blocked or turned into a descriptor.
constexpr int ExitUsage = 2;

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

// The steady clock does not jump when the system time is set, so delays and the hang-up time hold.
// Its zero point is arbitrary: compare two readings, never read one as a date. Fractions are cut
// off, so 1.9 ms counts as 1.
qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Also serves as the SimServer::Log in verbose runs. The soak driver finds sent records by the
// exact prefix "shaker_sim: -> " at the start of a line, so changing the program name here breaks
// its count. Because stderr is unbuffered, what was logged before the process is killed is already
// in the file.
void say(const QString &text)
{
    std::fprintf(stderr, "shaker_sim: %s\n", qPrintable(text));
}

struct Options
{
    QString linkPath;
    QString devicePath;
    // Passed to SimServer as it stands. Times and counts whose options are absent keep the value
    // 0, which switches that behaviour off.
    SimServer::Settings serving;
    bool verbose = false;
};

// Parses argv into options; on failure says why and returns false.
bool parseOptions(const QStringList &arguments, Options &options)
{
    QCommandLineParser parser;
    // The text is decoded as Latin-1, so keep Description to plain ASCII; other characters in a
    // UTF-8 source would show up garbled in the help.
    parser.setApplicationDescription(QString::fromLatin1(Description));
    parser.addHelpOption();
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Serve on a new pseudo-terminal published as the symlink <path>."),
                                  QStringLiteral("path"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Serve on the existing serial <device>."),
                                  QStringLiteral("device"));
    // The default "0" gives whole() a number to parse even when the option is absent. The options
    // --every, --flood and --hangup-after have no default, so they are parsed behind an isSet()
    // test.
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
    // An empty text, a fraction such as "12.5" or a number too big for 64 bits clears ok; "-1"
    // parses but falls below a minimum of 0. The output is overwritten even on refusal, which does
    // no harm because parseOptions() then fails as a whole.
    const auto whole = [&](const QCommandLineOption &option, qint64 min, qint64 &out) {
        bool ok = false;
        out = parser.value(option).toLongLong(&ok);
        return ok && out >= min;
    };
    // Converts to whole milliseconds and judges the rounded result: 0.25 becomes 250, while 0.0004
    // rounds to 0 and is refused, since 0 would mean "switched off" to SimServer. "inf" and "nan"
    // parse as doubles, so they are turned into 0 and refused as well.
    const auto seconds = [&](const QCommandLineOption &option, qint64 &outMs) {
        bool ok = false;
        const double value = parser.value(option).toDouble(&ok);
        outMs = ok && std::isfinite(value) ? qint64(std::llround(value * 1000)) : 0;
        return ok && outMs > 0 && value < 1e9;
    };

    // The two are equal when both are given or neither is, so one comparison refuses both cases.
    if (parser.isSet(link) == parser.isSet(port))
        return fail(QStringLiteral("give exactly one of --link PATH and --port DEVICE"));
    options.linkPath = parser.value(link);
    options.devicePath = parser.value(port);
    if (!whole(delay, 0, options.serving.delayMs))
        return fail(QStringLiteral("--delay needs a whole number of milliseconds"));
    if (!whole(chunk, 0, options.serving.chunkBytes))
        return fail(QStringLiteral("--chunk needs a whole number of bytes"));
    if (!whole(chunkPause, 0, options.serving.chunkPauseMs))
        return fail(QStringLiteral("--chunk-pause needs a whole number of milliseconds"));
    if (parser.isSet(every) && !seconds(every, options.serving.everyMs))
        return fail(QStringLiteral("--every needs a positive number of seconds, 0.001 at least"));
    if (parser.isSet(flood) && !whole(flood, 1, options.serving.floodCount))
        return fail(QStringLiteral("--flood needs a record count of 1 or more"));
    options.serving.exitAfterFlood = parser.isSet(exitAfterFlood);
    if (options.serving.exitAfterFlood && !parser.isSet(flood))
        return fail(QStringLiteral("--exit-after-flood goes with --flood"));
    if (parser.isSet(hangupAfter) && !seconds(hangupAfter, options.serving.hangupAfterMs))
        return fail(QStringLiteral("--hangup-after needs a positive number of seconds, 0.001 at least"));
    options.verbose = parser.isSet(verbose);
    return true;
}

// Serves the line until a stop signal, the set hang-up, the end of the flood or a failure.
int serve(const Options &options, SimLine &line, int signalFd)
{
    const auto verbose = [&](const QString &text) {
        if (options.verbose)
            say(text);
    };
    SimServer server(options.serving, monotonicMs, options.verbose ? SimServer::Log(say) : SimServer::Log());
    // Set before the first serve(), so a fresh link with nobody on it does not start out with the
    // server's default of -1, which counts as someone listening.
    server.setClients(line.clients());
    // Translates write() into the SimServer::Write contract. A short count is passed on as it is,
    // and the server keeps its place in the text by it.
    const SimServer::Write write = [&](QByteArrayView bytes) -> qsizetype {
        for (;;) {
            const ssize_t n = ::write(line.fd(), bytes.data(), size_t(bytes.size()));
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            // The descriptor is non-blocking, so a full line shows up as EAGAIN. Returning 0
            // leaves the bytes queued, and the loop then polls for room.
            if (errno == EAGAIN)
                return 0;
            say(QStringLiteral("writing the line failed"));
            return -1;
        }
    };
    // Reads what the client wrote; false when the line is gone.
    const auto receive = [&] {
        char buffer[4096];
        // Reads until EAGAIN, so one wake-up takes everything that has arrived. A command may be
        // split between two reads; the server's LineAssembler joins the pieces.
        for (;;) {
            const ssize_t n = ::read(line.fd(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return true;
            if (n <= 0) {
                say(n == 0 ? QStringLiteral("the line was closed") : QStringLiteral("reading the line failed"));
                return false;
            }
            // This cannot write to the line: answers go out through the server.serve() call at the
            // top of the next loop turn.
            server.received(QByteArrayView(buffer, n));
        }
    };

    for (;;) {
        // Runs before every wait, so wantsToWrite() and msToNextEvent() below describe the state
        // after all due work is done. Polling first would use a stale timeout and leave fresh
        // answers unsent.
        switch (server.serve(write)) {
        case SimServer::Next::Serve:
            break;
        case SimServer::Next::HangUp:
            say(QStringLiteral("hanging up"));
            line.close();
            return 0;
        case SimServer::Next::FloodDone:
            // Must come before close(), which would cut off the part of the flood the client has
            // not read yet. The time limit keeps a client that stopped reading from holding up the
            // exit.
            line.waitUntilRead(FloodTailWaitMs);
            say(QStringLiteral("flood of %1 records sent, closing").arg(options.serving.floodCount));
            line.close();
            return 0;
        case SimServer::Next::LineFailed:
            return ExitLineFailed;
        }

        // POLLOUT is asked for just while there is something to send; an idle line nearly always
        // has room, and poll() would return at once, over and over. The cast is needed because
        // braces do not allow narrowing an int to short.
        pollfd fds[3] = {
            {line.fd(), short(POLLIN | (server.wantsToWrite() ? POLLOUT : 0)), 0},
            {signalFd, POLLIN, 0},
            {line.clientWatchFd(), POLLIN, 0},
        };
        // With a real device the watch descriptor is -1 and the third entry is left out; its
        // revents stays 0, so the client check below is skipped. A timeout of -1 waits without
        // limit. When the time runs out poll() returns 0, no branch below applies, and the next
        // turn serves what is due.
        if (::poll(fds, fds[2].fd >= 0 ? 3 : 2, server.msToNextEvent()) < 0) {
            if (errno == EINTR)
                continue;
            say(QStringLiteral("poll failed"));
            return ExitLineFailed;
        }
        // Checked ahead of the line, so a stop request wins over input or a hang-up reported by
        // the same poll().
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            // The read serves the message alone; the line is closed whether or not it succeeds.
            if (::read(signalFd, &info, sizeof info) > 0)
                say(QStringLiteral("stopped by signal %1").arg(info.ssi_signo));
            line.close();
            return 0;
        }
        if ((fds[2].revents & POLLIN) && line.updateClients()) {
            verbose(QStringLiteral("clients with the port open: %1").arg(line.clients()));
            // Unread text sits in two places: discardUnread() empties what was already written to
            // the line, and setClients(0) drops what the server still has queued. Leaving out
            // either would hand the next client old records.
            if (line.clients() == 0)
                line.discardUnread();
            server.setClients(line.clients());
        }
        if ((fds[0].revents & POLLIN) && !receive())
            return ExitLineFailed;
        // A hang-up can be reported together with input still to be read. In that case receive()
        // has its turn first, and this branch acts when no input is flagged.
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) {
            say(QStringLiteral("the line hung up"));
            return ExitLineFailed;
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Used for the argument list and application name; exec() is never called. The poll() loop in
    // serve() does the waiting, so Qt timers and queued calls would not run in this program.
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
    // A signalfd reports signals that are blocked, so it has to use the same set as sigprocmask()
    // above. A signal left unblocked would take its default action and end the process with the
    // link still in place.
    const UniqueFd signalFd(::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signalFd.valid()) {
        say(QStringLiteral("cannot create a signalfd"));
        return ExitUsage;
    }
    ::signal(SIGPIPE, SIG_IGN);

    QString error;
    // Either call returns null on failure and leaves the reason in error.
    const std::unique_ptr<SimLine> line = options.linkPath.isEmpty()
                                              ? SimLine::openDevice(options.devicePath, &error)
                                              : SimLine::openPty(options.linkPath, &error);
    if (!line) {
        say(error);
        return ExitUsage;
    }
    say(QStringLiteral("serving on %1, 9600 8N1").arg(line->description()));
    const int status = serve(options, *line, signalFd.get());
    // The failure returns of serve() leave the line open, so this is where the link is removed for
    // them. After a stop, hang-up or finished flood it is a second call, so close() must stay
    // harmless when repeated.
    line->close();
    return status;
}
