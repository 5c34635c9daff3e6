#include "ProcessSetup.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// SIGPIPE and SIGXFSZ would end the process; ignored, the write fails with EPIPE or EFBIG like
// any other write. Process-wide, so they hold for every file and pipe the panel writes.
void setUpProcess()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

namespace {

// The handler may do next to nothing: it writes one byte to a pipe that the event loop watches.
int endPipe[2] = {-1, -1};

extern "C" void endRequested(int)
{
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(endPipe[1], "e", 1);
    errno = saved;
}

} // namespace

void quitOnEndSignals()
{
    if (endPipe[0] >= 0 || ::pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) < 0)
        return;
    auto *notifier = new QSocketNotifier(endPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char drained[16];
        while (::read(endPipe[0], drained, sizeof drained) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action{};
    action.sa_handler = endRequested;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
