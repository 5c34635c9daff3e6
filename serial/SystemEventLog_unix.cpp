#include "SystemEventLog.h"

// The keeper's standard error is the desktop session's journal already.
std::function<void(const QString &line)> systemEventSink()
{
    return {};
}
