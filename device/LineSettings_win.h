#pragma once

// The shaker line's settings in Win32 terms (a DCB), shared by the panel's link and the Windows
// benchmark's plain reading loop. Windows only.

#include "LineSettings.h"

#include <windows.h>

static_assert(LineSettings::BaudRate == 9600 && LineSettings::DataBits == 8 && LineSettings::Parity == 'N'
                  && LineSettings::StopBits == 1 && !LineSettings::FlowControl,
              "the DCB settings below no longer match LineSettings.h");

// Sets the COM port h to the shaker line: 9600 baud, 8 data bits, no parity, 1 stop bit, no flow
// control of any kind, and DTR and RTS held low: the controller must not see them raised. False
// when GetCommState or SetCommState failed, with GetLastError() as that call left it.
inline bool setShakerLine(HANDLE h)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb))
        return false;
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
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
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    return ::SetCommState(h, &dcb);
}
