// The link on Windows: a COM port opened exclusively and read with overlapped I/O by a reader
// thread of the link's own, which hands what arrives to the event loop. One read is always under
// way while the link is open; it returns after a short gap in what arrives
// (ReadIntervalTimeout), or at the latest after ReadTotalTimeoutConstant, with or without bytes,
// which real Windows and Wine on a pseudo-terminal both honour.
//
// Why a thread and not the event loop's own wait on the read: the port keeps being read while
// the window handles what came before (under Wine the system reads a port only when the thread
// that asked waits for it, so a busy window would hold the line up).

#include "TComPort.h"

#include "device/LineSettings_win.h"
#include "EComPort.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <windows.h>

namespace {

// What one read asks for: a full buffer goes on with the next read at once. Every read costs a
// round through the system and the event loop whatever it carries, so a flood is read in large
// pieces.
constexpr DWORD ReadChunk = 65536;
// The gap after which a read returns what it has: a few characters' time at 9600 baud.
constexpr DWORD ReadGapMs = 5;
// The longest a read holds back what it has while bytes keep coming without a gap (a device that
// streams): the lamps must not lag behind the line. A silent line ends a read this often with
// nothing, and the next one starts at once.
constexpr DWORD ReadLongestMs = 50;

PortErrorKind kindOf(DWORD osError)
{
    switch (osError) {
    case ERROR_FILE_NOT_FOUND: // no such COM port
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED: // a USB adapter's driver with the adapter gone
        return PortErrorKind::NoSuchPort;
    case ERROR_ACCESS_DENIED: // what a COM port held by another program answers
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return PortErrorKind::Busy;
    case ERROR_INVALID_FUNCTION: // a device that takes no line settings
    case ERROR_NOT_SUPPORTED:
        return PortErrorKind::NotSerialDevice;
    default:
        return PortErrorKind::Other;
    }
}

EComPort droppedLine(const char *message, DWORD osError)
{
    return EComPort(PortErrorKind::LineDropped, int(osError), QString::fromLatin1(message));
}

const QLatin1String DeviceNamespace("\\\\.\\");

} // namespace

EComPort TComPort::systemError(const char *message, int osError)
{
    return EComPort(kindOf(DWORD(osError)), osError, QString::fromLatin1(message));
}

// "COM10" and up open only through the device namespace; the prefix does no harm to COM1..9.
QString TComPort::devicePath(const QString &name) const
{
    return name.startsWith(DeviceNamespace) ? name : DeviceNamespace + name;
}

namespace {

// An event that the reader keeps as long as it runs, also when the link has let it go.
using SharedEvent = std::shared_ptr<void>;

SharedEvent makeEvent()
{
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event ? SharedEvent(event, ::CloseHandle) : SharedEvent();
}

// How long a close waits for the reader to end after cancelling its read. A driver that never
// completes a cancelled read (some USB adapters' after a pull) would otherwise hold the window
// for good; the reader is then let go and ends by itself if the read ever completes.
constexpr DWORD CloseWaitMs = 2000;

} // namespace

struct TComPort::Platform
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Set to end the reader; it cancels its read and leaves.
    SharedEvent stop;
    // Set by the reader as it leaves.
    SharedEvent readerDone;
    std::thread reader;
    // Counts the opens, so that what a reader reports is taken only from the open it belongs to.
    quint64 opens = 0;

    // Shared with the reader.
    std::mutex lock;
    QByteArray arrived;
    DWORD readError = 0; // the read that failed; the reader has ended
    bool handOverPosted = false;

    // Starts the reader that keeps a read under way while port's link is open.
    void startRead(TComPort &port);
};

namespace {

// The reader: one overlapped read after the other until stop is set or a read fails; each read's
// bytes and failure go to deliver, a failure last. Once stop is set it touches nothing but its
// own: the link may have let it go. Sets done as it leaves.
void readLoop(HANDLE handle, SharedEvent stopEvent, SharedEvent done,
              const std::function<void(const char *, DWORD, DWORD)> &deliver)
{
    const HANDLE stop = stopEvent.get();
    OVERLAPPED ov{};
    ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    QByteArray buffer(qsizetype(ReadChunk), Qt::Uninitialized);
    DWORD error = ov.hEvent ? 0 : ::GetLastError();
    if (error)
        deliver(nullptr, 0, error);
    while (!error) {
        ::ResetEvent(ov.hEvent);
        DWORD n = 0;
        if (!::ReadFile(handle, buffer.data(), ReadChunk, nullptr, &ov) && ::GetLastError() != ERROR_IO_PENDING) {
            error = ::GetLastError();
        } else {
            const HANDLE waits[] = {ov.hEvent, stop};
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                // The read writes into the buffer until the system says it is over.
                ::CancelIoEx(handle, &ov);
                ::GetOverlappedResult(handle, &ov, &n, TRUE);
                break;
            }
            // A read that the total time-out ended with nothing is no failure: Wine reports it
            // as ERROR_TIMEOUT where Windows completes it with 0 bytes.
            if (!::GetOverlappedResult(handle, &ov, &n, FALSE) && ::GetLastError() != ERROR_TIMEOUT)
                error = ::GetLastError();
        }
        if (n > 0 || error)
            deliver(buffer.constData(), n, error);
    }
    if (ov.hEvent)
        ::CloseHandle(ov.hEvent);
    ::SetEvent(done.get());
}

} // namespace

TComPort::TComPort(QObject *parent) : QObject(parent), m_platform(std::make_unique<Platform>()) {}

TComPort::~TComPort()
{
    releaseDevice();
}

bool TComPort::Connected() const
{
    return m_platform->handle != INVALID_HANDLE_VALUE;
}

bool TComPort::Listening() const
{
    return m_platform->reader.joinable();
}

qintptr TComPort::Handle() const
{
    return Connected() ? qintptr(m_platform->handle) : -1;
}

void TComPort::Open()
{
    if (Connected())
        return;
    forgetError();
    Platform &p = *m_platform;
    HANDLE h = INVALID_HANDLE_VALUE;
    const auto fail = [&](const char *message, DWORD osError) {
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
        const EComPort error = systemError(message, int(osError));
        keepError(error);
        emit stateChanged();
        throw error;
    };

    const QString path = devicePath();
    h = ::CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        fail(ComPortMessage::Open, ::GetLastError());
    // Low at once, before the line is set up: the driver may have raised them with the open,
    // and every moment they stay up is a pulse the device may take for a reset.
    ::EscapeCommFunction(h, CLRDTR);
    ::EscapeCommFunction(h, CLRRTS);

    if (!setShakerLine(h))
        fail(ComPortMessage::State, ::GetLastError());

    // Reads: see the top of this file. Writes: 100 ms per byte + 1000 ms, as on every platform;
    // WriteBytes() caps the wait for a long one (writeLimitMs()).
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = ReadGapMs;
    timeouts.ReadTotalTimeoutConstant = ReadLongestMs;
    timeouts.WriteTotalTimeoutMultiplier = 100;
    timeouts.WriteTotalTimeoutConstant = 1000;
    if (!::SetCommTimeouts(h, &timeouts))
        fail(ComPortMessage::Timeouts, ::GetLastError());

    p.stop = makeEvent();
    if (!p.stop)
        fail(ComPortMessage::Open, ::GetLastError());
    p.handle = h;
    ++p.opens;
    emit stateChanged();
    p.startRead(*this);
}

void TComPort::Platform::startRead(TComPort &port)
{
    Platform &p = *this;
    if (p.handle == INVALID_HANDLE_VALUE || p.reader.joinable())
        return;
    // Gathers what each read brings and posts one hand-over at a time to the link's thread.
    const auto deliver = [&port, &p](const char *bytes, DWORD n, DWORD error) {
        bool post = false;
        {
            const std::lock_guard guard(p.lock);
            p.arrived.append(bytes, qsizetype(n));
            if (error)
                p.readError = error;
            post = !std::exchange(p.handOverPosted, true);
        }
        if (post)
            QMetaObject::invokeMethod(&port, &TComPort::dataWaiting, Qt::QueuedConnection);
    };
    p.readerDone = makeEvent();
    p.reader = std::thread(readLoop, p.handle, p.stop, p.readerDone, deliver);
}

void TComPort::dataWaiting()
{
    Platform &p = *m_platform;
    QByteArray bytes;
    DWORD error = 0;
    {
        const std::lock_guard guard(p.lock);
        bytes.swap(p.arrived);
        error = std::exchange(p.readError, 0);
        p.handOverPosted = false;
    }
    if (!Connected())
        return;
    // What arrived before a failed read comes before the failure; the failure only if the link
    // is still the one the reader served (a handler may close or reopen it meanwhile).
    const quint64 opens = p.opens;
    if (!bytes.isEmpty())
        emit received(bytes, bytes.size() >= qsizetype(ReadChunk));
    if (error && Connected() && p.opens == opens)
        failReception(droppedLine(ComPortMessage::Read, error));
}

void TComPort::handOnWaiting()
{
    // What the reader has gathered goes on now; what its read under way holds ends with the link.
    dataWaiting();
}

void TComPort::releaseDevice()
{
    Platform &p = *m_platform;
    if (p.reader.joinable()) {
        ::SetEvent(p.stop.get());
        // Without its event the reader can only be waited for.
        if (!p.readerDone || ::WaitForSingleObject(p.readerDone.get(), CloseWaitMs) == WAIT_OBJECT_0)
            p.reader.join();
        else
            p.reader.detach();
    }
    p.stop.reset();
    p.readerDone.reset();
    if (p.handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(p.handle);
        p.handle = INVALID_HANDLE_VALUE;
    }
    // What the reader left is the closed link's: a hand-over still queued finds nothing.
    const std::lock_guard guard(p.lock);
    p.arrived.clear();
    p.readError = 0;
}

qsizetype TComPort::WriteBytes(const QByteArray &bytes)
{
    if (!Connected())
        throw systemError(ComPortMessage::Write, int(ERROR_INVALID_HANDLE));
    const HANDLE handle = m_platform->handle;
    OVERLAPPED ov{};
    ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ov.hEvent)
        throw systemError(ComPortMessage::Write, int(::GetLastError()));
    DWORD written = 0;
    BOOL ok = ::WriteFile(handle, bytes.constData(), DWORD(bytes.size()), nullptr, &ov);
    DWORD error = ok ? 0 : ::GetLastError();
    if (ok || error == ERROR_IO_PENDING) {
        // The port's write time-outs end a short command by their rule; a long one is cut at
        // WriteCapMs here, cancelled, and completes with the bytes that went. A write cut short
        // is not an error: Windows completes it with the bytes that went, Wine ends a timed-out
        // one with ERROR_TIMEOUT.
        if (!ok && ::WaitForSingleObject(ov.hEvent, DWORD(writeLimitMs(bytes.size()))) == WAIT_TIMEOUT)
            ::CancelIoEx(handle, &ov);
        ok = ::GetOverlappedResult(handle, &ov, &written, TRUE);
        error = ok ? 0 : ::GetLastError();
        if (error == ERROR_TIMEOUT || error == ERROR_OPERATION_ABORTED) {
            ok = TRUE;
            error = 0;
        }
    }
    ::CloseHandle(ov.hEvent);
    if (!ok)
        throw systemError(ComPortMessage::Write, int(error));
    writeEnded(qsizetype(written), bytes.size());
    return qsizetype(written);
}
