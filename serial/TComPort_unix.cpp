// The link on POSIX systems: a tty device under termios, watched with a socket notifier.

#include "TComPort.h"

#include "device/LineSettings_unix.h"
#include "EComPort.h"
#include "fd/FileName_unix.h"
#include "fd/UniqueFd.h"
#include "MachineRoot_unix.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

struct TComPort::Platform
{
    UniqueFd fd;
    QSocketNotifier *notifier = nullptr;
    QByteArray held; // bytes a hang-up probe read ahead of the handler

    // Bytes received and not yet read; 0 when closed or when the count fails (a failure shows
    // with the next read).
    int waitingCount() const;
    // Reads count waiting bytes (held ones first) and hands them on from port; false when the
    // read failed and the link was closed.
    bool readAndHandOn(TComPort &port, int count);
    // The most one wake-up reads and hands on at once.
    static constexpr qsizetype MaxBatchBytes = 64 * 1024;
};

namespace {

// What a system error met while opening or writing to a port means to the operator.
PortErrorKind kindOf(int osError)
{
    switch (osError) {
    case ENOENT: // no node under the name
    case ENXIO:  // a node with no hardware behind it (a ttyS placeholder, an unplugged adapter)
    case ENODEV:
        return PortErrorKind::NoSuchPort;
    case EACCES:
    case EPERM:
        return PortErrorKind::NoPermission;
    case EBUSY: // also what the link reports when another program's lock is on the port
        return PortErrorKind::Busy;
    case ENOTTY: // a file or a device of another kind: no terminal settings at all
    case EINVAL: // a terminal that refuses serial line settings
        return PortErrorKind::NotSerialDevice;
    default:
        return PortErrorKind::Other;
    }
}

// Reception that fails is the line dropping, whatever the system calls it.
EComPort droppedLine(const char *message, int osError)
{
    return EComPort(PortErrorKind::LineDropped, osError, QString::fromLatin1(message));
}

// The numbers of pseudo-terminal slaves (/dev/pts/N) and of the multiplexer their masters
// are opened through (/dev/ptmx).
constexpr unsigned PtsMajorFirst = 136;
constexpr unsigned PtsMajorLast = 143;
const dev_t Ptmx = makedev(5, 2);

// The pseudo-terminal number of a pts device, or -1 for any other device.
long ptsIndex(dev_t device)
{
    const unsigned maj = major(device);
    if (maj < PtsMajorFirst || maj > PtsMajorLast)
        return -1;
    return long(maj - PtsMajorFirst) * 256 + long(minor(device));
}

// Whether descriptor `fd` of process `pid` is the master of pseudo-terminal `index`.
bool isMasterOf(const QString &pid, const QString &fd, long index)
{
    QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid, fd));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : info.readAll().split('\n'))
        if (line.startsWith("tty-index:"))
            return line.mid(10).trimmed().toLong() == index;
    return false;
}

// Whether another process has the device open. TIOCEXCL and the lock keep out whoever comes
// after us, but not a program that opened the port first without either (a terminal program
// started with --nolock), which would then take records meant for the panel. A pseudo-terminal's
// publisher (a simulator) may hold its slave open to keep the line up: it holds the master
// too, so it is the far end of the line, not another reader. Processes of other users are not
// visible to us; the kernel keeps their opens out only when they locked.
bool heldByAnotherProcess(int fd)
{
    struct stat own{};
    if (::fstat(fd, &own) < 0 || !S_ISCHR(own.st_mode))
        return false;
    const long pts = ptsIndex(own.st_rdev);
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (pid == self || !pid.front().isDigit())
            continue;
        const QString procFd = QStringLiteral("/proc/%1/fd").arg(pid);
        bool holds = false;
        bool publishes = false;
        for (const QString &entry : QDir(procFd).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st{};
            if (::stat(QFile::encodeName(procFd + QLatin1Char('/') + entry).constData(), &st) < 0 || !S_ISCHR(st.st_mode))
                continue;
            if (st.st_rdev == own.st_rdev)
                holds = true;
            else if (pts >= 0 && st.st_rdev == Ptmx && isMasterOf(pid, entry, pts))
                publishes = true;
        }
        if (holds && !publishes)
            return true;
    }
    return false;
}

} // namespace

EComPort TComPort::systemError(const char *message, int osError)
{
    return EComPort(kindOf(osError), osError, QString::fromLatin1(message));
}

QString TComPort::devicePath(const QString &name) const
{
    if (name.startsWith(QLatin1Char('/')))
        return name;
    return machinePath(QStringLiteral("dev/") + name);
}

TComPort::TComPort(QObject *parent) : QObject(parent), m_platform(std::make_unique<Platform>()) {}

TComPort::~TComPort()
{
    releaseDevice();
}

bool TComPort::Connected() const
{
    return m_platform->fd.valid();
}

bool TComPort::Listening() const
{
    return m_platform->notifier != nullptr;
}

qintptr TComPort::Handle() const
{
    return m_platform->fd.get();
}

void TComPort::Open()
{
    if (Connected())
        return;
    forgetError();
    const auto fail = [this](const char *message, int osError) {
        const EComPort error = systemError(message, osError);
        keepError(error);
        emit stateChanged();
        throw error;
    };

    UniqueFd fd(::open(fileNameToBytes(devicePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        fail(ComPortMessage::Open, errno);

    // TIOCEXCL keeps other programs out but not root; the lock keeps out everyone who locks,
    // which every serial tool worth using does. Both mean "another program holds the port".
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) < 0)
        fail(ComPortMessage::Open, errno == EWOULDBLOCK ? EBUSY : errno);

    // The controller must not see DTR or RTS raised, and Linux raises both in every open of a
    // port whose speed is not 0, before the program can do anything. They come down at once,
    // before the line settings, which on a USB adapter take several control requests; not
    // before the lock, which costs nothing and keeps the panel off the lines of a port another
    // program holds. Pseudo-terminals have no modem lines and answer ENOTTY or EINVAL.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd.get(), TIOCMBIC, &lines) < 0 && errno != ENOTTY && errno != EINVAL)
        fail(ComPortMessage::State, errno);

    // Reads return at once with whatever has arrived; the notifier says when to read.
    if (!setShakerLine(fd.get(), 0))
        fail(ComPortMessage::State, errno);

    // Once more: a driver raises them again when the speed changes from 0 (hang-up) to another.
    if (::ioctl(fd.get(), TIOCMBIC, &lines) < 0 && errno != ENOTTY && errno != EINVAL)
        fail(ComPortMessage::State, errno);
    if (::ioctl(fd.get(), TIOCEXCL) < 0)
        fail(ComPortMessage::State, errno);
    // The port is ours alone, as a COM port always is on Windows, or not opened at all.
    if (heldByAnotherProcess(fd.get())) {
        ::ioctl(fd.get(), TIOCNXCL);
        fail(ComPortMessage::Open, EBUSY);
    }

    Platform &p = *m_platform;
    p.fd = std::move(fd);
    p.notifier = new QSocketNotifier(p.fd.get(), QSocketNotifier::Read, this);
    connect(p.notifier, &QSocketNotifier::activated, this, &TComPort::dataWaiting);
    emit stateChanged();
}

void TComPort::releaseDevice()
{
    Platform &p = *m_platform;
    if (p.notifier) {
        // May run inside the notifier's own event handler, so it must outlive this call.
        p.notifier->setEnabled(false);
        p.notifier->deleteLater();
        p.notifier = nullptr;
    }
    if (p.fd.valid()) {
        ::ioctl(p.fd.get(), TIOCNXCL);
        ::flock(p.fd.get(), LOCK_UN);
        p.fd.reset();
    }
    p.held.clear();
}

qsizetype TComPort::WriteBytes(const QByteArray &bytes)
{
    if (!Connected())
        throw systemError(ComPortMessage::Write, EBADF);

    const int fd = m_platform->fd.get();
    const qint64 limitMs = writeLimitMs(bytes.size());
    QElapsedTimer clock;
    clock.start();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            const qint64 left = limitMs - clock.elapsed();
            if (left <= 0)
                break; // cut short by the time limit: not an error
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, int(left)) < 0 && errno != EINTR)
                throw systemError(ComPortMessage::Write, errno);
            continue;
        }
        throw systemError(ComPortMessage::Write, n < 0 ? errno : EIO);
    }
    writeEnded(done, bytes.size());
    return done;
}

bool TComPort::Platform::readAndHandOn(TComPort &port, int count)
{
    const qsizetype fromHeld = std::min<qsizetype>(count, held.size());
    QByteArray bytes = held.left(fromHeld);
    held.remove(0, fromHeld);
    const qsizetype wanted = count - fromHeld;
    if (wanted > 0) {
        bytes.resize(fromHeld + wanted);
        ssize_t n;
        do {
            n = ::read(fd.get(), bytes.data() + fromHeld, size_t(wanted));
        } while (n < 0 && errno == EINTR);
        if (n < 0 && errno != EAGAIN) {
            port.failReception(droppedLine(ComPortMessage::Read, errno));
            return false;
        }
        // An empty read is no hang-up: with VMIN and VTIME 0 a tty returns 0 whenever nothing is
        // waiting, as when another reader (a port prober, a stray cat as root) took the bytes
        // counted. A hang-up shows in poll, which the next wake-up asks.
        qsizetype got = fromHeld + std::max<ssize_t>(n, 0);
        // A tty hands at most its 4 KiB line buffer to one read; in a flood more has come by the
        // time that is read. Taking it in the same wake-up makes fewer, larger batches for the
        // framing, the log and the receive area. Whatever ends a further read (nothing more, an
        // error, a hang-up) only ends the batch: the next wake-up sees it as above.
        while (n > 0 && got < MaxBatchBytes) {
            int more = 0;
            if (::ioctl(fd.get(), FIONREAD, &more) < 0 || more <= 0)
                break;
            more = int(std::min<qsizetype>(more, MaxBatchBytes - got));
            bytes.resize(got + more);
            do {
                n = ::read(fd.get(), bytes.data() + got, size_t(more));
            } while (n < 0 && errno == EINTR);
            got += std::max<ssize_t>(n, 0);
        }
        bytes.resize(got);
    }
    if (!bytes.isEmpty())
        emit port.received(bytes, waitingCount() > 0);
    return true;
}

int TComPort::Platform::waitingCount() const
{
    int waiting = 0;
    if (!fd.valid() || ::ioctl(fd.get(), FIONREAD, &waiting) < 0)
        waiting = 0;
    return waiting + int(held.size());
}

void TComPort::handOnWaiting()
{
    if (const int waiting = m_platform->waitingCount(); waiting > 0)
        m_platform->readAndHandOn(*this, waiting);
}

void TComPort::dataWaiting()
{
    if (!Connected())
        return;
    Platform &p = *m_platform;
    int waiting = 0;
    if (::ioctl(p.fd.get(), FIONREAD, &waiting) < 0) {
        // EIO here is the line hanging up, which operators know as a failed read.
        const int err = errno;
        failReception(droppedLine(err == EIO ? ComPortMessage::Read : ComPortMessage::Count, err));
        return;
    }
    if (waiting > 0 || !p.held.isEmpty()) {
        p.readAndHandOn(*this, waiting + int(p.held.size()));
        return;
    }

    // Woken with nothing waiting: the line has hung up or failed, or another reader took the
    // bytes between the wake-up and the count. What the descriptor says tells which: a hang-up
    // sets POLLHUP (POLLERR, POLLNVAL for a failed or closed one) and a failed read says EIO; an
    // empty read alone says only that nothing is waiting. The notifier wakes us again only
    // when something arrives, or at once and forever for a line that hung up, which is closed.
    pollfd probe{p.fd.get(), POLLIN, 0};
    ::poll(&probe, 1, 0);
    char c;
    const ssize_t n = ::read(p.fd.get(), &c, 1);
    if (n == 1) {
        // Data arrived between the count and the probe: it goes first in the next hand-over.
        p.held.append(c);
        p.readAndHandOn(*this, p.waitingCount());
        return;
    }
    const int err = n < 0 ? errno : 0;
    const bool hungUp = probe.revents & (POLLHUP | POLLERR | POLLNVAL);
    if (!hungUp && (n == 0 || err == EAGAIN || err == EINTR))
        return; // nothing for us this time: a spurious wake-up, or the bytes went to another reader
    failReception(droppedLine(ComPortMessage::Read, (err == 0 || err == EAGAIN || err == EINTR) ? EIO : err));
}
