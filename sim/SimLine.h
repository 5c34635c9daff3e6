#pragma once

// The simulator's end of the serial line: a fresh pseudo-terminal published under a link name,
// or a serial device that already exists. Either way 9600 8N1, raw, no flow control.

#include "fd/UniqueFd.h"

#include <QString>

#include <memory>

class SimLine
{
public:
    // The slave of a new pseudo-terminal, reachable as the symlink linkPath.
    static std::unique_ptr<SimLine> openPty(const QString &linkPath, QString *error);
    static std::unique_ptr<SimLine> openDevice(const QString &devicePath, QString *error);

    ~SimLine();
    SimLine(const SimLine &) = delete;
    SimLine &operator=(const SimLine &) = delete;

    // Non-blocking; reads what the client writes, writes what it reads.
    int fd() const { return m_fd.get(); }
    // Where a client finds the line, for the start message.
    QString description() const;

    // How many clients have the line open; -1 where that cannot be known (a real device).
    int clients() const { return m_clients; }
    // Turns readable when a client opens or closes the line; -1 where clients are not seen.
    int clientWatchFd() const { return m_watchFd.get(); }
    // Takes in the open and close notices that have come; true when the count changed.
    bool updateClients();

    // Drops whatever was written that no client has read.
    void discardUnread();
    // Waits, at most timeoutMs, until the client has read everything written or has gone.
    void waitUntilRead(int timeoutMs);

    // Closes the line and removes the link; the client sees the line hang up.
    void close();

private:
    SimLine() = default;

    UniqueFd m_fd;
    UniqueFd m_slaveHold;
    UniqueFd m_watchFd;
    int m_clients = -1;
    QString m_devicePath;
    QString m_linkPath; // empty when not published, or no longer ours to remove
};
