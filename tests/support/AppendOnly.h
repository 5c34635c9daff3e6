#pragma once

// Makes a file append-only (chattr +a) for as long as it lives: it can be opened for appending
// and written, but neither cut nor opened for writing otherwise. Needs CAP_LINUX_IMMUTABLE
// (root) and a file system that keeps the flag (ext4, xfs, btrfs, tmpfs since Linux 6.0);
// reason() says why not where it cannot be set.

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

class AppendOnly
{
public:
    explicit AppendOnly(const QString &path) : m_path(QFile::encodeName(path))
    {
        if (!set(true))
            m_reason = QStringLiteral("chattr +a on %1 failed: %2 (needs root and a file system that keeps the flag)")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~AppendOnly() { lift(); }
    AppendOnly(const AppendOnly &) = delete;
    AppendOnly &operator=(const AppendOnly &) = delete;

    bool isValid() const { return m_reason.isEmpty(); }
    QString reason() const { return m_reason; }
    // The flag cleared again, so that the test's folder can be removed.
    void lift()
    {
        if (isValid() && !m_lifted)
            m_lifted = set(false);
    }

private:
    bool set(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        const int error = errno;
        ::close(fd);
        errno = error;
        return ok;
    }

    QByteArray m_path;
    QString m_reason;
    bool m_lifted = false;
};
