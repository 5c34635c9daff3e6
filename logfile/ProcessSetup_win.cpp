// Windows has no signals for a refused write: a write to a pipe nobody reads or to a full disk
// comes back as a failed WriteFile, which the log's account names. What can stop the process
// instead is the system's own box for a missing drive ("There is no disk in the drive"), shown
// when the log file's drive (a USB stick, a mapped network drive) goes away: it would hold the
// window until someone answers it. Such errors are handed to the program, as on Linux.

#include "ProcessSetup.h"

#include <windows.h>

void setUpProcess()
{
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

// The session's end (WM_ENDSESSION) is meant to reach the window's log through aboutToQuit;
// under Wine the log's begun line is not taken back then (tst_logfile_win).
void quitOnEndSignals() {}
