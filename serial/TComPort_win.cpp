// The link on Windows: a COM port opened exclusively and read with overlapped I/O, whose
// completion the event loop hears of through the read's event (QWinEventNotifier). One read is
// always under way while the link is open; it returns after a short gap in what arrives
// (ReadIntervalTimeout), or at the latest after ReadTotalTimeoutConstant, with or without bytes,
// which real Windows and Wine on a pseudo-terminal both honour.

#include "TComPort.h"

#include "EComPort.h"
#include "LineSettings.h"

#include <QWinEventNotifier>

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

struct TComPort::Platform
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED readOv{};
    QWinEventNotifier *notifier = nullptr;
    QByteArray buffer;
    bool reading = false;
};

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
    return m_platform->notifier != nullptr;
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

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb))
        fail(ComPortMessage::State, ::GetLastError());
    dcb.BaudRate = LineSettings::BaudRate;
    dcb.ByteSize = LineSettings::DataBits;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    // The controller must not see DTR or RTS raised.
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    if (!::SetCommState(h, &dcb))
        fail(ComPortMessage::State, ::GetLastError());

    // Reads: see the top of this file. Writes: 100 ms per byte + 1000 ms, as on every platform.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = ReadGapMs;
    timeouts.ReadTotalTimeoutConstant = ReadLongestMs;
    timeouts.WriteTotalTimeoutMultiplier = 100;
    timeouts.WriteTotalTimeoutConstant = 1000;
    if (!::SetCommTimeouts(h, &timeouts))
        fail(ComPortMessage::Timeouts, ::GetLastError());
    ::EscapeCommFunction(h, CLRDTR);
    ::EscapeCommFunction(h, CLRRTS);

    p.readOv = OVERLAPPED{};
    p.readOv.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!p.readOv.hEvent)
        fail(ComPortMessage::Open, ::GetLastError());
    p.handle = h;
    p.notifier = new QWinEventNotifier(p.readOv.hEvent, this);
    connect(p.notifier, &QWinEventNotifier::activated, this, &TComPort::dataWaiting);
    emit stateChanged();
    startRead();
}

// Puts the next read under way. Bytes a read returns at once are handed on through the same
// path as a completed one: the event is set either way.
void TComPort::startRead()
{
    Platform &p = *m_platform;
    if (!Connected() || p.reading)
        return;
    p.buffer.resize(ReadChunk);
    ::ResetEvent(p.readOv.hEvent);
    if (::ReadFile(p.handle, p.buffer.data(), ReadChunk, nullptr, &p.readOv) || ::GetLastError() == ERROR_IO_PENDING) {
        p.reading = true;
        return;
    }
    failReception(droppedLine(ComPortMessage::Read, ::GetLastError()));
}

void TComPort::dataWaiting()
{
    Platform &p = *m_platform;
    if (!Connected() || !p.reading)
        return;
    DWORD n = 0;
    if (!::GetOverlappedResult(p.handle, &p.readOv, &n, FALSE)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_INCOMPLETE)
            return;
        p.reading = false;
        failReception(droppedLine(ComPortMessage::Read, error));
        return;
    }
    p.reading = false;
    // Handed on before the next read is started, so that what arrived before a failure of that
    // read still comes before the failure. A handler may close or reopen the link meanwhile;
    // startRead() leaves a link alone that is closed or already reading.
    const QByteArray bytes = p.buffer.first(qsizetype(n));
    if (!bytes.isEmpty())
        emit received(bytes, n == ReadChunk || waitingCount() > 0);
    startRead();
}

bool TComPort::readAndHandOn(int count)
{
    Q_UNUSED(count);
    // What the read under way has is handed on when it completes; a change of port waits for
    // it no longer than the gap that ends it.
    Platform &p = *m_platform;
    if (p.reading && ::WaitForSingleObject(p.readOv.hEvent, 2 * ReadGapMs) == WAIT_OBJECT_0)
        dataWaiting();
    return Connected();
}

int TComPort::waitingCount() const
{
    if (!Connected())
        return 0;
    DWORD errors = 0;
    COMSTAT stat{};
    if (!::ClearCommError(m_platform->handle, &errors, &stat))
        return 0;
    return int(stat.cbInQue);
}

void TComPort::releaseDevice()
{
    Platform &p = *m_platform;
    if (p.notifier) {
        p.notifier->setEnabled(false);
        p.notifier->deleteLater();
        p.notifier = nullptr;
    }
    if (p.handle != INVALID_HANDLE_VALUE) {
        if (p.reading) {
            // The read writes into our buffer until the system says it is over.
            ::CancelIoEx(p.handle, &p.readOv);
            DWORD n = 0;
            ::GetOverlappedResult(p.handle, &p.readOv, &n, TRUE);
            p.reading = false;
        }
        ::CloseHandle(p.handle);
        p.handle = INVALID_HANDLE_VALUE;
    }
    if (p.readOv.hEvent) {
        ::CloseHandle(p.readOv.hEvent);
        p.readOv.hEvent = nullptr;
    }
}

void TComPort::WriteBytes(const QByteArray &bytes)
{
    if (!Connected())
        throw systemError(ComPortMessage::Write, int(ERROR_INVALID_HANDLE));
    OVERLAPPED ov{};
    ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ov.hEvent)
        throw systemError(ComPortMessage::Write, int(::GetLastError()));
    DWORD written = 0;
    BOOL ok = ::WriteFile(m_platform->handle, bytes.constData(), DWORD(bytes.size()), nullptr, &ov);
    DWORD error = ok ? 0 : ::GetLastError();
    if (ok || error == ERROR_IO_PENDING) {
        // The write timeouts bound the wait; a write they cut short is not an error.
        ok = ::GetOverlappedResult(m_platform->handle, &ov, &written, TRUE);
        error = ok ? 0 : ::GetLastError();
    }
    ::CloseHandle(ov.hEvent);
    if (!ok)
        throw systemError(ComPortMessage::Write, int(error));
}
