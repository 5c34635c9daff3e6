#pragma once

#include <QString>
#include <stdexcept>

// The serial link's one error type. The text is what the operator reads in the error report,
// so it keeps the wording operators and support staff already know, with the OS error code
// appended whenever the system gave one.
class EComPort : public std::runtime_error
{
public:
    EComPort(const QString &message, int osError);

    int osError() const { return m_osError; }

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
