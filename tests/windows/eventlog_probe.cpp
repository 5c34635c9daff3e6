// Hands the panel's event sink (serial/SystemEventLog_win.cpp) one line of each kind the link
// keeper writes, as the keeper writes them, so that check-eventlog can see under
// WINEDEBUG=+eventlog what was reported to the event log: Wine's event log keeps nothing, but
// it prints each ReportEventW's strings, warnings on a channel of their own.

#include "serial/SystemEventLog.h"

#include <cstdio>

int main(int argc, char **argv)
{
    const auto sink = systemEventSink();
    if (!sink) {
        std::fprintf(stderr, "no event sink on Windows\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i)
        sink(QString::fromLocal8Bit(argv[i]));
    return 0;
}
