#pragma once

#include <QtGlobal>

#include <time.h>

// CPU time this process has used so far, all threads, in milliseconds.
inline qint64 processCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
