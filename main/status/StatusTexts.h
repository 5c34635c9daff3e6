#pragma once

#include "serial/LinkFacts.h"

#include <QDateTime>
#include <QString>

#include <optional>

// What one part of the status bar says, and the part of it to shorten first when it is too
// long for its half (see TStatusLabel::setText()).
struct StatusPart
{
    QString text;
    QString elidable;
    friend bool operator==(const StatusPart &, const StatusPart &) = default;
};

// The reason of a failure and the way out, e.g. "no permission: join the dialout group";
// empty for Other and LineDropped, whose message says all there is.
QString portErrorHint(PortErrorKind kind);

// The link's own state, e.g. "ttyUSB0 · 9600 8N1 · open", or "com1 · closed" with the port's
// last error and, where the operator can act on it, the reason and the way out: "... · Unable
// to open com port (Error: 13) · no permission: join the dialout group".
StatusPart portStatePart(const PortFacts &port);

// The status bar's link part: the link's own state, or why and since when it is waited for, or
// when it came back and how long it was gone; from the second drop of the same port on, how
// many there were since the first ("· 12 drops since 02:01:10"); and, while the lamps are
// stale, since when no status record came. Too long for its half, the link's error message
// gives way first (it is whole in the error box and the tooltip), so that what follows it stays
// in view: what it means and the way out, the drops, the stale lamps. Without one, a long port
// name gives way. The notice in the window says the same, without the stale mark.
StatusPart linkStatePart(const LinkFacts &link, const std::optional<QDateTime> &staleSince = std::nullopt);

// What has gone to the log file since "Save Logdata" was ticked (or another file chosen):
// records whose line is complete, and when the last one came.
struct LogFigures
{
    qint64 records = 0;
    // Milliseconds since the epoch, 0 while none came: the clock is read per received batch,
    // and a time of day is only worked out when the status bar shows it.
    qint64 lastMs = 0;

    void logged(qint64 completedRecords, qint64 nowMs)
    {
        if (completedRecords <= 0)
            return;
        records += completedRecords;
        lastMs = nowMs;
    }
};

// The status bar's log part while logging works: "Logging to run.csv · 1,234 records · last
// 02:13:30". The text names the file only; the whole path is in toolTip, and the name gives way
// first when the half is too narrow.
struct LoggingPart
{
    StatusPart part;
    QString toolTip;
};
LoggingPart loggingPart(const QString &fileName, const LogFigures &figures);
