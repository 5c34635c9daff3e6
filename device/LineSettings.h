#pragma once

#include <termios.h>

// The shaker line's settings, shared by the panel's link and the simulated controller so the
// two ends can never disagree: raw bytes, 9600 baud, 8 data bits, no parity, 1 stop bit, no
// flow control of any kind, modem lines ignored. How reads wait (VMIN/VTIME) is each caller's.
inline void applyShakerLineSettings(termios &tio)
{
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
}
