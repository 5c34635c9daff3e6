#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

// The time of day as the panel writes it wherever the operator reads one: the status bar, the
// notice, the lamps' names, the log's account. One format, so that times told in different
// places can be compared at a glance.
inline QString clockText(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

inline QString clockText(const QDateTime &time)
{
    return clockText(time.time());
}
