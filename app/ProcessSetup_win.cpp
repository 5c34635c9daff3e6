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

// The session's end reaches the window as WM_ENDSESSION, which Qt answers with aboutToQuit
// before the system ends the process: nothing to set up.
void quitOnEndSignals() {}
