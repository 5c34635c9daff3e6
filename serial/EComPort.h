#pragma once

#include <QString>
#include <stdexcept>

// What a failure of the link means to the operator: something to pick, to be granted or to
// wait for. Each platform's link tells the kind from the system's code; everything else
// decides by the kind alone, and the code stays in the message for support staff.
enum class PortErrorKind {
    Other,           // nothing the operator can do about it beyond the message
    NoSuchPort,      // the name leads to no device (removed, never there, no hardware behind it)
    NoPermission,    // the user may not open the device
    Busy,            // another program holds the device
    NotSerialDevice, // the name leads to something that takes no line settings
    LineDropped,     // an open link failed by itself while receiving (hang-up, failed read)
};

// The plain reason, e.g. "no permission"; empty for Other and LineDropped, whose message says
// all there is. The way out is the window's to say (portErrorHint()).
QString portErrorReason(PortErrorKind kind);

// The serial link's one error type: its kind, the system's own code (0 when there is none)
// and the text the operator reads in the error report, which keeps the wording operators and
// support staff already know, with the code appended whenever the system gave one.
class EComPort : public std::runtime_error
{
public:
    EComPort(PortErrorKind kind, int osError, const QString &message);

    PortErrorKind kind() const { return m_kind; }
    int osError() const { return m_osError; }

private:
    PortErrorKind m_kind;
    int m_osError;
};

// Message texts, shared by the link and its tests.
namespace ComPortMessage {
inline constexpr const char *Open = "Unable to open com port";
inline constexpr const char *State = "SetCommState function failed";
inline constexpr const char *Timeouts = "SetCommTimeouts failed";
inline constexpr const char *Write = "WriteFile function failed";
inline constexpr const char *Read = "ReadFile function failed";
inline constexpr const char *Count = "ClearCommError function failed";
} // namespace ComPortMessage
