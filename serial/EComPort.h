#pragma once

#include <QString>
#include <stdexcept>

// What a failure of the link means to the operator: something to pick, to be granted or to
// wait for. Decided from the system's code, which stays in the message for support staff.
enum class PortErrorKind {
    Other,           // nothing the operator can do about it beyond the message
    NoSuchPort,      // the name leads to no device (removed, never there, no hardware behind it)
    NoPermission,    // the user may not open the device
    Busy,            // another program holds the device
    NotSerialDevice, // the name leads to something that takes no line settings
};

// The kind of a system error code met while opening or using a port.
PortErrorKind portErrorKind(int osError);

// The plain reason, e.g. "no permission"; empty for PortErrorKind::Other.
QString portErrorReason(PortErrorKind kind);
// The reason and the way out, e.g. "no permission: join the dialout group"; empty for
// PortErrorKind::Other.
QString portErrorHint(PortErrorKind kind);

// The serial link's one error type. The text is what the operator reads in the error report,
// so it keeps the wording operators and support staff already know, with the OS error code
// appended whenever the system gave one.
class EComPort : public std::runtime_error
{
public:
    EComPort(const QString &message, int osError);

    int osError() const { return m_osError; }
    PortErrorKind kind() const { return portErrorKind(m_osError); }

private:
    int m_osError;
};

// Message texts, shared by the link and its tests.
namespace ComPortMessage {
inline constexpr const char *Open = "Unable to open com port";
inline constexpr const char *Setup = "SetupComm function failed";
inline constexpr const char *State = "SetCommState function failed";
inline constexpr const char *Timeouts = "SetCommTimeouts failed";
inline constexpr const char *Write = "WriteFile function failed";
inline constexpr const char *Read = "ReadFile function failed";
inline constexpr const char *Count = "ClearCommError function failed";
} // namespace ComPortMessage
