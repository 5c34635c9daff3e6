#include "ProcessSetup.h"

#include <csignal>

// SIGPIPE and SIGXFSZ would end the process; ignored, the write fails with EPIPE or EFBIG like
// any other write. Process-wide, so they hold for every file and pipe the panel writes.
void setUpProcess()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}
