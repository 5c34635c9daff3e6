// The log file on Windows: wide-character paths, appends with FILE_APPEND_DATA, shared for
// reading so a viewer can follow the file live, and for deleting and renaming so that log
// rotation works as on Linux while a long record is open. A name that is a reparse point (a
// symbolic link, a junction) is opened as itself and refused, never followed.

#include "LogFile.h"
#include "LongPath.h"

#include <windows.h>

namespace {

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

qint64 sizeOf(HANDLE h)
{
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(h, &size) ? qint64(size.QuadPart) : 0;
}

// The handle that appends cannot move the end of the file back: a second one to the same file,
// opened for writing, can.
// The system's code when the file refuses to be cut (a handle that may only append, a file
// whose ACL allows appending only); the piece stays then: there is no other way to take it back.
int cutBackHandle(HANDLE h, qint64 size)
{
    if (sizeOf(h) <= size)
        return 0;
    HANDLE w = ::ReOpenFile(h, GENERIC_WRITE, ShareAll, 0);
    if (w == INVALID_HANDLE_VALUE)
        return int(::GetLastError());
    LARGE_INTEGER to{};
    to.QuadPart = size;
    const int error = ::SetFilePointerEx(w, to, nullptr, FILE_BEGIN) && ::SetEndOfFile(w) ? 0 : int(::GetLastError());
    ::CloseHandle(w);
    return error;
}

LogFile::Identity identityOf(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info))
        return {};
    return {quint64(info.dwVolumeSerialNumber), (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The name as CreateFileW takes it, also when it is 260 characters or more: made full first
// (the long form takes no relative parts), then in the long form where the plain one would fail.
std::wstring widePath(const QString &fileName)
{
    const std::wstring given = QString(fileName).replace(QLatin1Char('/'), QLatin1Char('\\')).toStdWString();
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = ::GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.resize(n);
        n = ::GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size())
        return given; // the system says why when the name is used
    full.resize(n);
    return longPathForm(QString::fromStdWString(full)).toStdWString();
}

bool isReparsePoint(HANDLE h)
{
    FILE_BASIC_INFO info{};
    return ::GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)
        && (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace

LogFile::Opened LogFile::openForAppend(const QString &fileName)
{
    Opened opened;
    const std::wstring path = widePath(fileName);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        opened.isLink = true;
        return opened;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        opened.notRegular = true;
        return opened;
    }
    // Read access too, so that the file's last byte can be looked at; a file that only lets
    // the panel write, or a program that shares it for writing but not for reading, gets it
    // written all the same.
    const auto openAs = [&](DWORD access) {
        return ::CreateFileW(path.c_str(), access | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, ShareAll,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    };
    HANDLE h = openAs(FILE_READ_DATA);
    if (h == INVALID_HANDLE_VALUE
        && (::GetLastError() == ERROR_ACCESS_DENIED || ::GetLastError() == ERROR_SHARING_VIOLATION))
        h = openAs(0);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A spreadsheet holds an open CSV without sharing it; a byte-range lock says the same.
        opened.inUse = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        opened.error = int(error);
        return opened;
    }
    // The name became a link after it was looked at: the handle is the link's own, not written.
    if (isReparsePoint(h)) {
        ::CloseHandle(h);
        opened.isLink = true;
        return opened;
    }
    // A device (NUL, CON, a COM port) or a pipe takes writes too, but is no file to keep.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        opened.notRegular = true;
        return opened;
    }
    opened.file = LogFile(reinterpret_cast<std::intptr_t>(h));
    opened.size = sizeOf(h);
    opened.identity = identityOf(h);
    return opened;
}

int LogFile::cutBack(const QString &fileName, qint64 size, const Identity &identity)
{
    // Not created when it is gone: there is nothing to take back then.
    HANDLE h = ::CreateFileW(widePath(fileName).c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // There, but not to be written now: the piece stays.
        const DWORD error = ::GetLastError();
        return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? int(error) : 0;
    }
    int error = 0;
    if (::GetFileType(h) == FILE_TYPE_DISK && !isReparsePoint(h) && identityOf(h) == identity)
        error = cutBackHandle(h, size);
    ::CloseHandle(h);
    return error;
}

QString LogFile::reason(int error)
{
    wchar_t *text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                         | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, DWORD(error), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString out = n ? QString::fromWCharArray(text, int(n)).trimmed() : QStringLiteral("Error %1").arg(error);
    if (text)
        ::LocalFree(text);
    // The system's sentence ends with a full stop; the status bar goes on after it.
    if (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    return out;
}

qint64 LogFile::size() const
{
    return sizeOf(handleOf(m_handle));
}

LogFile::Written LogFile::writeWhole(const QByteArray &bytes)
{
    Written written;
    while (written.done < bytes.size()) {
        DWORD n = 0;
        const DWORD want = DWORD(std::min<qsizetype>(bytes.size() - written.done, 1 << 30));
        if (!::WriteFile(handleOf(m_handle), bytes.constData() + written.done, want, &n, nullptr)) {
            written.error = int(::GetLastError());
            break;
        }
        if (n == 0) {
            written.error = ERROR_DISK_FULL;
            break;
        }
        written.done += n;
    }
    return written;
}

int LogFile::cutBack(qint64 size)
{
    return cutBackHandle(handleOf(m_handle), size);
}

int LogFile::lastByte(qint64 size) const
{
    if (size <= 0)
        return -1;
    unsigned char c = 0;
    DWORD n = 0;
    OVERLAPPED at{};
    at.Offset = DWORD(quint64(size - 1) & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(quint64(size - 1) >> 32);
    return ::ReadFile(handleOf(m_handle), &c, 1, &n, &at) && n == 1 ? int(c) : -1;
}

int LogFile::sync() const
{
    const HANDLE h = handleOf(m_handle);
    if (::FlushFileBuffers(h))
        return 0;
    // Flushing asks for write access, which a handle that only appends may not count as such.
    HANDLE w = ::ReOpenFile(h, GENERIC_WRITE, ShareAll, 0);
    if (w == INVALID_HANDLE_VALUE)
        return int(::GetLastError());
    const int error = ::FlushFileBuffers(w) ? 0 : int(::GetLastError());
    ::CloseHandle(w);
    return error;
}

LogFile LogFile::duplicate() const
{
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), handleOf(m_handle), ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        return LogFile();
    return LogFile(reinterpret_cast<std::intptr_t>(copy));
}

int LogFile::close()
{
    const HANDLE h = handleOf(std::exchange(m_handle, none));
    return ::CloseHandle(h) ? 0 : int(::GetLastError());
}

void LogFile::reset() noexcept
{
    if (m_handle != none)
        ::CloseHandle(handleOf(std::exchange(m_handle, none)));
}
