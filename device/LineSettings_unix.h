#pragma once

// The shaker line's settings in termios terms, shared by the panel's link and the simulated
// controller. POSIX only.

#include "fd/Terminal_unix.h"
#include "LineSettings.h"

#include <termios.h>

// termios names speeds and sizes by constants of its own; a change of the plain values must
// be carried over here, and the build says so when it is not.
static_assert(LineSettings::BaudRate == 9600 && LineSettings::DataBits == 8 && LineSettings::Parity == 'N'
                  && LineSettings::StopBits == 1 && !LineSettings::FlowControl,
              "the termios settings below no longer match LineSettings.h");

// Sets the terminal at fd to the shaker line: raw, 9600 baud, 8 data bits, no parity, 1 stop
// bit, no flow control of any kind, modem lines ignored. A read returns once minBytes have
// arrived, or at once with whatever has when minBytes is 0. False when a call failed, with
// errno as that call left it.
inline bool setShakerLine(int fd, cc_t minBytes)
{
    return setRawTerminal(fd, [minBytes](termios &tio) {
        tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        tio.c_cc[VMIN] = minBytes;
        tio.c_cc[VTIME] = 0;
    });
}
