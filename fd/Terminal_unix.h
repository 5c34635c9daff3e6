#pragma once

// Terminal settings for the programs here that talk over a tty: the link, the simulator, the
// tests' pseudo-terminals. POSIX only.

#include <termios.h>

// Sets the terminal at fd raw, so bytes pass untouched both ways (no echo, no line editing, no
// CR/LF translation, no signal characters); adjust then changes the settings further before
// they are set. False when a call failed, with errno as that call left it.
template <typename Adjust>
bool setRawTerminal(int fd, Adjust &&adjust)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) < 0)
        return false;
    ::cfmakeraw(&tio);
    adjust(tio);
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

inline bool setRawTerminal(int fd)
{
    return setRawTerminal(fd, [](termios &) {});
}
