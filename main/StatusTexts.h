#pragma once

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

// The status bar's link part: what the link keeper says of the link and, while the lamps are
// stale, since when no status record came. Too long for its half, the link's error message
// gives way first (it is whole in the error box and the tooltip), so that what follows it stays
// in view: what it means and the way out, the drops, the stale lamps. Without one, a long port
// name gives way.
StatusPart linkStatePart(const QString &keeperText, const QString &portError, const QString &portName,
                         const std::optional<QDateTime> &staleSince);
