/*
 * Joins keeper text and stale notice, then picks the elidable part.
 */
#include "StatusTexts.h"

#include "ClockText.h"

StatusPart linkStatePart(const QString &keeperText, const QString &portError, const QString &portName,
                         const std::optional<QDateTime> &staleSince)
{
    QString text = keeperText;
    if (staleSince)
        text += QStringLiteral(" · No status record since %1").arg(clockText(*staleSince));
    // contains() is true for an empty string, so without isEmpty() a missing error would displace
    // portName.
    return {text, portError.isEmpty() || !text.contains(portError) ? portName : portError};
}
