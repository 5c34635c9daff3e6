#include "SimLine.h"

#include "device/LineSettings_unix.h"
#include "fd/SymLink_unix.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray realPath(const QByteArray &path)
{
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray out(resolved);
    ::free(resolved);
    return out;
}

// Where the link at `link` really leads, every "..", "." and symlink on the way resolved: its
// text alone says nothing ("/dev/pts/../ttyS0" is a real port). A link left behind by a
// simulator that was killed points at a pseudo-terminal that is gone; its folder still resolves.
QByteArray linkDestination(const QByteArray &link)
{
    const QByteArray resolved = realPath(link);
    if (!resolved.isEmpty() || errno != ENOENT)
        return resolved;
    QByteArray text = readLink(link);
    if (text.isEmpty())
        return {};
    if (!text.startsWith('/')) {
        const qsizetype slash = link.lastIndexOf('/');
        text.prepend(slash < 0 ? QByteArray("./") : link.first(slash + 1));
    }
    const qsizetype slash = text.lastIndexOf('/');
    const QByteArray name = text.sliced(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return {};
    const QByteArray folder = realPath(slash == 0 ? QByteArray("/") : text.first(slash));
    return folder.isEmpty() ? QByteArray() : folder + '/' + name;
}

// A pseudo-terminal's slave: /dev/pts/<number>.
bool isPseudoTerminalPath(const QByteArray &path)
{
    static const QByteArray folder("/dev/pts/");
    if (!path.startsWith(folder) || path.size() == folder.size())
        return false;
    return std::all_of(path.begin() + folder.size(), path.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only links to pseudo-terminals are taken for our own: one left behind by a simulator that
// was killed must not block the next, but a link to a real port is somebody's configuration.
bool publishLink(const QString &linkPath, const QString &target, QString *error)
{
    const QByteArray link = QFile::encodeName(linkPath);
    struct stat st{};
    if (::lstat(link.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *error = linkPath + QStringLiteral(" exists and is not a symlink, leaving it alone");
            return false;
        }
        const QByteArray old = readLink(link);
        if (!isPseudoTerminalPath(linkDestination(link))) {
            *error = linkPath + QStringLiteral(" is a symlink to ") + QFile::decodeName(old)
                     + QStringLiteral(", not to a pseudo-terminal, leaving it alone");
            return false;
        }
    } else if (errno != ENOENT) {
        *error = systemError(linkPath);
        return false;
    }
    // Made under a temporary name and renamed into place, so a client never finds the link
    // half made or missing while an old one is replaced.
    const QByteArray temporary = link + ".shaker_sim." + QByteArray::number(::getpid());
    ::unlink(temporary.constData());
    if (::symlink(QFile::encodeName(target).constData(), temporary.constData()) < 0) {
        *error = systemError(linkPath);
        return false;
    }
    if (::rename(temporary.constData(), link.constData()) < 0) {
        *error = systemError(linkPath);
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<SimLine> SimLine::openPty(const QString &linkPath, QString *error)
{
    std::unique_ptr<SimLine> line(new SimLine);
    line->m_fd.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!line->m_fd.valid() || ::grantpt(line->m_fd.get()) < 0 || ::unlockpt(line->m_fd.get()) < 0) {
        *error = systemError(QStringLiteral("pseudo-terminal"));
        return nullptr;
    }
    line->m_devicePath = QFile::decodeName(::ptsname(line->m_fd.get()));
    // Held open for the simulator's whole life: without it the master reports a hangup
    // whenever no client has the port open, and clients could not come and go.
    line->m_slaveHold.reset(::open(QFile::encodeName(line->m_devicePath).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!line->m_slaveHold.valid()) {
        *error = systemError(line->m_devicePath);
        return nullptr;
    }
    if (!setShakerLine(line->m_slaveHold.get(), 1) || !setShakerLine(line->m_fd.get(), 1)) {
        *error = systemError(line->m_devicePath);
        return nullptr;
    }
    ::fcntl(line->m_fd.get(), F_SETFL, ::fcntl(line->m_fd.get(), F_GETFL) | O_NONBLOCK);
    // Our own descriptor hides whether anyone else has the port open; the open and close
    // notices on the device node tell. Watched before the link exists, so no client is missed.
    line->m_watchFd.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (line->m_watchFd.valid()
        && ::inotify_add_watch(line->m_watchFd.get(), QFile::encodeName(line->m_devicePath).constData(),
                               IN_OPEN | IN_CLOSE) >= 0) {
        line->m_clients = 0;
    }
    if (!publishLink(linkPath, line->m_devicePath, error))
        return nullptr;
    line->m_linkPath = linkPath;
    return line;
}

std::unique_ptr<SimLine> SimLine::openDevice(const QString &devicePath, QString *error)
{
    std::unique_ptr<SimLine> line(new SimLine);
    line->m_devicePath = devicePath;
    line->m_fd.reset(::open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!line->m_fd.valid() || !setShakerLine(line->m_fd.get(), 1)) {
        *error = systemError(devicePath);
        return nullptr;
    }
    ::tcflush(line->m_fd.get(), TCIOFLUSH);
    return line;
}

SimLine::~SimLine()
{
    close();
}

QString SimLine::description() const
{
    return m_linkPath.isEmpty() ? m_devicePath : m_linkPath + QStringLiteral(" -> ") + m_devicePath;
}

bool SimLine::updateClients()
{
    if (!m_watchFd.valid() || m_clients < 0)
        return false;
    const int before = m_clients;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = ::read(m_watchFd.get(), buffer, sizeof buffer)) > 0) {
        for (const char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            if (event->mask & IN_OPEN)
                ++m_clients;
            if (event->mask & IN_CLOSE)
                m_clients = std::max(0, m_clients - 1);
            if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED)) {
                // Notices were lost: from now on a client is assumed, as on a real device.
                m_clients = -1;
                return true;
            }
            p += sizeof(inotify_event) + event->len;
        }
    }
    return m_clients != before;
}

void SimLine::discardUnread()
{
    if (m_slaveHold.valid())
        ::tcflush(m_slaveHold.get(), TCIFLUSH);
}

void SimLine::waitUntilRead(int timeoutMs)
{
    if (!m_slaveHold.valid()) {
        if (m_fd.valid())
            ::tcdrain(m_fd.get());
        return;
    }
    // Bytes just written pass through the terminal's buffers into its input queue a moment
    // later, and a hang-up loses whatever is not read by then: the queue must stay empty for
    // a while before it counts as read.
    constexpr int SettleMs = 200;
    const QDeadlineTimer deadline(timeoutMs);
    QDeadlineTimer settled(SettleMs);
    while (!deadline.hasExpired() && !settled.hasExpired()) {
        int unread = 0;
        if (::ioctl(m_slaveHold.get(), TIOCINQ, &unread) < 0)
            return;
        if (unread > 0)
            settled.setRemainingTime(SettleMs);
        updateClients();
        if (m_clients == 0)
            return;
        QThread::msleep(10);
    }
}

void SimLine::close()
{
    if (!m_linkPath.isEmpty()) {
        // Another simulator may have taken the name over since; its link stays.
        const QByteArray link = QFile::encodeName(m_linkPath);
        if (readLink(link) == QFile::encodeName(m_devicePath))
            ::unlink(link.constData());
        m_linkPath.clear();
    }
    m_fd.reset();
    m_slaveHold.reset();
    m_watchFd.reset();
}
