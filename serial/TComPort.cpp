#include "TComPort.h"

#include "EComPort.h"
#include "LineFormat.h"
#include "LineSettings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

TComPort::TComPort(QObject *parent) : QObject(parent) {}

TComPort::~TComPort()
{
    releaseDevice();
}

QString TComPort::devicePath(const QString &name) const
{
    if (name.startsWith(QLatin1Char('/')))
        return name;
    return m_deviceDir + QLatin1Char('/') + name;
}

void TComPort::setPort(const QString &name)
{
    if (name == m_port)
        return;
    if (Connected()) {
        // Hand over what the old port already received before letting it go, so a record that
        // was on its way is not dropped by the change.
        if (const int waiting = waitingCount(); waiting > 0)
            readAndHandOn(waiting);
    }
    m_port = name;
    forgetError(); // it was the old port's
    if (Connected()) {
        Close();
        Open();
    } else {
        emit stateChanged();
    }
}

void TComPort::Open()
{
    if (Connected())
        return;
    forgetError();
    const auto fail = [this](const char *message, int osError) {
        EComPort error(QString::fromLatin1(message), osError);
        keepError(error);
        emit stateChanged();
        throw error;
    };

    UniqueFd fd(::open(QFile::encodeName(devicePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        fail(ComPortMessage::Open, errno);

    // TIOCEXCL keeps other programs out but not root; the lock keeps out everyone who locks,
    // which every serial tool worth using does. Both mean "another program holds the port".
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) < 0)
        fail(ComPortMessage::Open, errno == EWOULDBLOCK ? EBUSY : errno);

    termios tio{};
    if (::tcgetattr(fd.get(), &tio) < 0)
        fail(ComPortMessage::State, errno);
    applyShakerLineSettings(tio);
    // Reads return at once with whatever has arrived; the notifier says when to read.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd.get(), TCSANOW, &tio) < 0)
        fail(ComPortMessage::State, errno);

    // The controller must not see DTR or RTS raised. Pseudo-terminals have no modem lines and
    // answer ENOTTY or EINVAL, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd.get(), TIOCMBIC, &lines) < 0 && errno != ENOTTY && errno != EINVAL)
        fail(ComPortMessage::State, errno);
    if (::ioctl(fd.get(), TIOCEXCL) < 0)
        fail(ComPortMessage::State, errno);

    m_fd = std::move(fd);
    m_notifier = new QSocketNotifier(m_fd.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TComPort::dataWaiting);
    emit stateChanged();
}

void TComPort::Close()
{
    if (!Connected())
        return;
    releaseDevice();
    emit stateChanged();
}

void TComPort::releaseDevice()
{
    if (m_notifier) {
        // May run inside the notifier's own event handler, so it must outlive this call.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd.valid()) {
        ::ioctl(m_fd.get(), TIOCNXCL);
        ::flock(m_fd.get(), LOCK_UN);
        m_fd.reset();
    }
    m_held.clear();
}

void TComPort::WriteStr(const QString &text)
{
    WriteBytes(LineFormat::toLineBytes(text));
}

void TComPort::WriteBytes(const QByteArray &bytes)
{
    if (!Connected())
        throw EComPort(QString::fromLatin1(ComPortMessage::Write), EBADF);

    const qint64 limitMs = 100 * qint64(bytes.size()) + 1000;
    QElapsedTimer clock;
    clock.start();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd.get(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            const qint64 left = limitMs - clock.elapsed();
            if (left <= 0)
                return; // cut short by the time limit: not an error
            pollfd p{m_fd.get(), POLLOUT, 0};
            if (::poll(&p, 1, int(left)) < 0 && errno != EINTR)
                throw EComPort(QString::fromLatin1(ComPortMessage::Write), errno);
            continue;
        }
        throw EComPort(QString::fromLatin1(ComPortMessage::Write), n < 0 ? errno : EIO);
    }
}

bool TComPort::readAndHandOn(int count)
{
    const qsizetype fromHeld = std::min<qsizetype>(count, m_held.size());
    QByteArray bytes = m_held.left(fromHeld);
    m_held.remove(0, fromHeld);
    const qsizetype wanted = count - fromHeld;
    if (wanted > 0) {
        bytes.resize(fromHeld + wanted);
        ssize_t n;
        do {
            n = ::read(m_fd.get(), bytes.data() + fromHeld, size_t(wanted));
        } while (n < 0 && errno == EINTR);
        if (n < 0 && errno != EAGAIN) {
            failReception(ComPortMessage::Read, errno);
            return false;
        }
        if (n == 0 && fromHeld == 0) {
            failReception(ComPortMessage::Read, EIO); // end of file on a tty: the line hung up
            return false;
        }
        bytes.resize(fromHeld + std::max<ssize_t>(n, 0));
    }
    if (!bytes.isEmpty())
        emit received(bytes, waitingCount() > 0);
    return true;
}

// Bytes received and not yet read; 0 when closed or when the count fails (a failure shows
// with the next read).
int TComPort::waitingCount() const
{
    int waiting = 0;
    if (!Connected() || ::ioctl(m_fd.get(), FIONREAD, &waiting) < 0)
        waiting = 0;
    return waiting + int(m_held.size());
}

void TComPort::dataWaiting()
{
    if (!Connected())
        return;
    int waiting = 0;
    if (::ioctl(m_fd.get(), FIONREAD, &waiting) < 0) {
        // EIO here is the line hanging up, which operators know as a failed read.
        const int err = errno;
        failReception(err == EIO ? ComPortMessage::Read : ComPortMessage::Count, err);
        return;
    }
    if (waiting > 0 || !m_held.isEmpty()) {
        readAndHandOn(waiting + int(m_held.size()));
        return;
    }

    // Readable with nothing waiting: the line has hung up or failed. A read tells which; it
    // must not be left to the notifier, which would wake us again at once, forever.
    pollfd p{m_fd.get(), POLLIN, 0};
    ::poll(&p, 1, 0);
    char c;
    const ssize_t n = ::read(m_fd.get(), &c, 1);
    if (n == 1) {
        // Data arrived between the count and the probe: it goes first in the next hand-over.
        m_held.append(c);
        readAndHandOn(waitingCount());
        return;
    }
    const int err = n < 0 ? errno : EIO;
    const bool hungUp = p.revents & (POLLHUP | POLLERR | POLLNVAL);
    if (n < 0 && (err == EAGAIN || err == EINTR) && !hungUp)
        return; // a spurious wake-up
    failReception(ComPortMessage::Read, (err == EAGAIN || err == EINTR) ? EIO : err);
}

void TComPort::failReception(const char *message, int osError)
{
    EComPort error(QString::fromLatin1(message), osError);
    keepError(error);
    releaseDevice();
    emit stateChanged();
    emit failed(m_lastError);
}

void TComPort::keepError(const EComPort &error)
{
    m_lastError = QString::fromStdString(error.what());
    m_lastErrorKind = error.kind();
}

void TComPort::forgetError()
{
    m_lastError.clear();
    m_lastErrorKind = PortErrorKind::Other;
}

QString TComPort::stateText() const
{
    if (Connected())
        return QStringLiteral("%1 · %2 %3N%4 · open").arg(m_port).arg(BaudRate).arg(DataBits).arg(StopBits);
    QString text = QStringLiteral("%1 · closed").arg(m_port);
    if (!m_lastError.isEmpty())
        text += QStringLiteral(" · ") + m_lastError;
    // The code alone tells a newcomer nothing; what it means and what to do comes after it.
    if (const QString hint = portErrorHint(m_lastErrorKind); !hint.isEmpty())
        text += QStringLiteral(" · ") + hint;
    return text;
}
