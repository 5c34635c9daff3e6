#pragma once

// The log file as the operating system keeps it: opening a name for appending, writing,
// cutting back, and which file a name leads to. LogWriter decides what to write and what counts
// as lost; this only carries it out. One implementation per system beside this header
// (LogFile_unix.cpp, LogFile_win.cpp). Nothing here waits: a name that leads to something other
// than a regular file is refused, never written, and so is a name that is a link (a symbolic
// link, or on Windows any reparse point): whoever may swap the log's name for a link must not
// be able to steer the records into another file.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <utility>

// An open log file, closed when its owner goes unless closed before. Move-only; empty when
// nothing could be opened or kept.
class LogFile
{
public:
    // Which file a name led to: the same pair only for the same file, wherever it was moved
    // (device and inode; on Windows the volume's serial number and the file index).
    struct Identity
    {
        quint64 volume = 0;
        quint64 file = 0;
        bool operator==(const Identity &) const = default;
    };

    // What opening a name for appending found; defined below.
    struct Opened;

    // How far a write got; error is the system's code when it stopped short, else 0.
    struct Written
    {
        qsizetype done = 0;
        int error = 0;
    };

    // Opens fileName for appending, creating it when missing, without waiting for anything.
    // The handle can also read where the system allows it (see lastByte()).
    static Opened openForAppend(const QString &fileName);
    // Cuts the file by that name back to `size` bytes when it holds more and is still the file
    // that was written; for when no open handle of it is at hand. A missing file is not created.
    // Returns the system's code when the file is there but refuses to be cut (an append-only
    // file), else 0.
    static int cutBack(const QString &fileName, qint64 size, const Identity &identity);
    // The system's own words for one of its error codes.
    static QString reason(int error);

    LogFile() = default;
    ~LogFile() { reset(); }
    LogFile(LogFile &&other) noexcept : m_handle(std::exchange(other.m_handle, none)) {}
    LogFile &operator=(LogFile &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, none);
        }
        return *this;
    }
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    bool isOpen() const noexcept { return m_handle != none; }
    // The file's size now; 0 when the system does not tell.
    qint64 size() const;
    // Writes all of bytes at the end of the file unless the system refuses part of it.
    Written writeWhole(const QByteArray &bytes);
    // Cuts the file back to `size` bytes when it holds more; returns the system's code when
    // the file refuses (an append-only file: chattr +a), else 0.
    int cutBack(qint64 size);
    // The byte at `size - 1`, or -1 when it cannot be read (a file only writable to the panel).
    int lastByte(qint64 size) const;
    // Asks the system to put what was written on the disk (fdatasync, FlushFileBuffers), so
    // that a power cut does not take it; returns the system's code when that fails, else 0.
    int sync() const;
    // A second handle of the same file, to keep it while a long record is open in it even after
    // it was renamed or deleted; empty when the system gives none.
    LogFile duplicate() const;
    // Closes now and returns the system's code when it reports that the last bytes did not get
    // out (as a network file system may), else 0. Empty afterwards either way.
    int close();

private:
    // A descriptor, or on Windows a HANDLE; `none` is neither (-1 is also INVALID_HANDLE_VALUE).
    using Handle = std::intptr_t;
    static constexpr Handle none = -1;

    explicit LogFile(Handle handle) noexcept : m_handle(handle) {}
    // Closes the handle held, if any, without asking how it went.
    void reset() noexcept;

    Handle m_handle = none;
};

struct LogFile::Opened
{
    LogFile file; // not open when the name could not be used
    qint64 size = 0;
    Identity identity;
    // Why the name could not be used: what it leads to is not a regular file (a FIFO, a device,
    // a socket, a folder); it is a link; or else the system's code, and whether that says that
    // another program holds the file for now (a lease or oplock being broken, a Windows program
    // that opened it without sharing), which is worth trying again.
    bool notRegular = false;
    bool isLink = false;
    bool inUse = false;
    int error = 0;
};
