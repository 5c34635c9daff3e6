#include "LogFile.h"

#include "fd/UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Here a log file's handle is its descriptor; `none` is -1, which no descriptor is.
int fdOf(std::intptr_t handle)
{
    return int(handle);
}

qint64 sizeOf(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
}

// Cuts the file behind fd back to `size` bytes when it holds more; the system's code when it
// refuses (EPERM for an append-only file), and then the piece stays: there is no other way to
// take it back.
int cutBackFd(int fd, qint64 size)
{
    if (sizeOf(fd) <= size)
        return 0;
    int result;
    do {
        result = ::ftruncate(fd, size);
    } while (result < 0 && errno == EINTR);
    return result < 0 ? errno : 0;
}

} // namespace

// Opens a log file for appending, creating it when missing. O_NONBLOCK keeps a FIFO without a
// reader (or with one that stopped reading) from holding the window, and makes a lease that
// another program holds come back as EWOULDBLOCK instead of a wait until it lets go; a regular
// file ignores the flag otherwise. O_NOFOLLOW refuses a name that is a symbolic link. Read access
// is asked for so that the file's last byte can be looked at; a file that only lets the panel
// write is written all the same.
LogFile::Opened LogFile::openForAppend(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    constexpr int Flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    const auto openAs = [&](int access) {
        UniqueFd fd;
        do {
            fd.reset(::open(path.constData(), access | Flags, 0644));
        } while (!fd.valid() && errno == EINTR);
        return fd;
    };
    UniqueFd fd = openAs(O_RDWR);
    if (!fd.valid() && errno == EACCES)
        fd = openAs(O_WRONLY);
    Opened opened;
    if (!fd.valid()) {
        const int error = errno;
        struct stat st;
        if (error == ELOOP && ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            opened.isLink = true;
        // A FIFO without a reader fails with ENXIO and a folder with EISDIR: say what it is.
        else if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            opened.notRegular = true;
        else
            opened.error = error;
        opened.inUse = !opened.isLink && !opened.notRegular && error == EWOULDBLOCK;
        return opened;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) < 0) {
        opened.error = errno;
        return opened;
    }
    if (!S_ISREG(st.st_mode)) {
        opened.notRegular = true;
        return opened;
    }
    opened.file = LogFile(fd.release());
    opened.size = qint64(st.st_size);
    opened.identity = {quint64(st.st_dev), quint64(st.st_ino)};
    return opened;
}

int LogFile::cutBack(const QString &fileName, qint64 size, const Identity &identity)
{
    // Not created when it is gone: there is nothing to take back then.
    const UniqueFd fd(::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    struct stat st;
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 && quint64(st.st_dev) == identity.volume
        && quint64(st.st_ino) == identity.file)
        return cutBackFd(fd.get(), size);
    // An append-only file cannot be opened for writing without O_APPEND (EPERM), nor one whose
    // mode was changed meanwhile (EACCES): it is there, and the piece stays.
    if (!fd.valid() && (errno == EPERM || errno == EACCES))
        return errno;
    return 0;
}

QString LogFile::reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

qint64 LogFile::size() const
{
    return sizeOf(fdOf(m_handle));
}

LogFile::Written LogFile::writeWhole(const QByteArray &bytes)
{
    Written written;
    while (written.done < bytes.size()) {
        const ssize_t n = ::write(fdOf(m_handle), bytes.constData() + written.done, size_t(bytes.size() - written.done));
        if (n > 0) {
            written.done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            written.error = n < 0 ? errno : ENOSPC;
            break;
        }
    }
    return written;
}

int LogFile::cutBack(qint64 size)
{
    return cutBackFd(fdOf(m_handle), size);
}

int LogFile::lastByte(qint64 size) const
{
    unsigned char c = 0;
    ssize_t n;
    do {
        n = ::pread(fdOf(m_handle), &c, 1, off_t(size - 1));
    } while (n < 0 && errno == EINTR);
    return size > 0 && n == 1 ? int(c) : -1;
}

int LogFile::sync() const
{
    int result;
    do {
        result = ::fdatasync(fdOf(m_handle));
    } while (result < 0 && errno == EINTR);
    return result < 0 ? errno : 0;
}

LogFile LogFile::duplicate() const
{
    const int fd = ::fcntl(fdOf(m_handle), F_DUPFD_CLOEXEC, 0);
    return fd < 0 ? LogFile() : LogFile(fd);
}

int LogFile::close()
{
    // EINTR: the descriptor is closed all the same, and nothing says the bytes did not get out.
    UniqueFd fd(fdOf(std::exchange(m_handle, none)));
    return fd.close() < 0 && errno != EINTR ? errno : 0;
}

void LogFile::reset() noexcept
{
    UniqueFd(fdOf(std::exchange(m_handle, none))).reset();
}
