#pragma once

// The shaker line's settings, the same for the panel's link on every platform and for the
// simulated controller, so the two ends can never disagree. Each platform's link applies them
// in its own terms (LineSettings_unix.h for termios, LineSettings_win.h for a Win32 DCB). Raw
// bytes both ways; the modem lines are ignored, and the link holds DTR and RTS low.
namespace LineSettings {

inline constexpr int BaudRate = 9600;
inline constexpr int DataBits = 8;
// As the line is written in short: 'N' none, 'E' even, 'O' odd.
inline constexpr char Parity = 'N';
inline constexpr int StopBits = 1;
// None of any kind: no RTS/CTS or DSR/DTR handshake, no XON/XOFF in either direction.
inline constexpr bool FlowControl = false;

} // namespace LineSettings
