#pragma once

// A pseudo-terminal pair for tests: the test plays the device on the master side, the code
// under test opens the slave by its own path (/dev/pts/N), exactly as it would a real port.
// POSIX only.

#include "fd/Terminal_unix.h"
#include "fd/UniqueFd.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

class PtyPair
{
public:
    PtyPair() { open(); }
    ~PtyPair() { closeMaster(); }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return m_master.valid() && !m_slavePath.isEmpty(); }
    QString slavePath() const { return m_slavePath; }
    int master() const { return m_master.get(); }

    // The device goes: the code under test sees its line hang up.
    void closeMaster() { m_master.reset(); }
    // A device plugged in again: a new pair in this one's place (its slave path may be another).
    // The old pair is closed first, so it hangs up as when the device went.
    void renew()
    {
        closeMaster();
        m_slavePath.clear();
        open();
    }

    // Another program's pseudo-terminals until one has the number `slavePath` had after its
    // pair went (the line of a publisher that was killed): the system gives out the lowest
    // free number, so the pairs opened on the way are kept. Empty when the number was not had
    // (someone else took it).
    static std::vector<std::unique_ptr<PtyPair>> takeNumber(const QString &slavePath, int limit = 256)
    {
        std::vector<std::unique_ptr<PtyPair>> pairs;
        while (int(pairs.size()) < limit) {
            pairs.push_back(std::make_unique<PtyPair>());
            if (!pairs.back()->isValid())
                break;
            if (pairs.back()->slavePath() == slavePath)
                return pairs;
        }
        return {};
    }

    // For a writer with a thread of its own (the benchmarks): write() then waits in the kernel
    // for room instead of turning an event loop that is not its own.
    void setMasterBlocking() { ::fcntl(m_master.get(), F_SETFL, ::fcntl(m_master.get(), F_GETFL) & ~O_NONBLOCK); }

    // Opens the slave side raw, for a reader of the caller's own rather than the code under test.
    UniqueFd openSlaveRaw(bool nonBlocking) const
    {
        UniqueFd fd(::open(QFile::encodeName(m_slavePath).constData(),
                           O_RDWR | O_NOCTTY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0)));
        if (fd.valid())
            setRawTerminal(fd.get());
        return fd;
    }

    // Holds the slave side under an exclusive lock, as a modem prober or another terminal
    // program does: the code under test finds the port busy until the holder goes.
    UniqueFd holdSlave() const
    {
        UniqueFd fd(::open(QFile::encodeName(m_slavePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) < 0)
            fd.reset();
        return fd;
    }

    // Writes all bytes, waiting for room when the line is full.
    bool write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master.get(), bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                // The line is full: let the reader in this process drain it.
                QCoreApplication::processEvents();
                pollfd p{m_master.get(), POLLOUT, 0};
                ::poll(&p, 1, 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // Reads until `count` bytes have arrived or the deadline passes; returns what arrived.
    QByteArray read(qsizetype count, int timeoutMs = 5000)
    {
        QByteArray got;
        QDeadlineTimer deadline(timeoutMs);
        do {
            // The panel under test runs in this thread: keep its events going while waiting.
            QCoreApplication::processEvents();
            pollfd p{m_master.get(), POLLIN, 0};
            if (::poll(&p, 1, int(std::clamp<qint64>(deadline.remainingTime(), 0, 10))) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(m_master.get(), buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                break; // EIO: nobody holds the slave side
        } while (got.size() < count && !deadline.hasExpired());
        return got;
    }

    // Whatever is waiting now, without waiting for more.
    QByteArray readAvailable() { return read(1 << 30, 0); }

private:
    void open()
    {
        m_master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!m_master.valid() || ::grantpt(m_master.get()) < 0 || ::unlockpt(m_master.get()) < 0)
            return;
        m_slavePath = QString::fromLocal8Bit(::ptsname(m_master.get()));
        // Raw on the master side too, so bytes pass through untouched in both directions.
        setRawTerminal(m_master.get());
        ::fcntl(m_master.get(), F_SETFL, ::fcntl(m_master.get(), F_GETFL) | O_NONBLOCK);
    }

    UniqueFd m_master;
    QString m_slavePath;
};
