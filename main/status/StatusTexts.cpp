/*
 * Turns the facts about the serial link and the log file into the one-line texts the panel shows.
 * Nothing is stored here: a text is built afresh from the facts passed in. Except while a port is
 * waited for, the link text starts from portStatePart() and appends what else there is to tell.
 * Each text comes with the piece to shorten first, which must occur in it literally, or
 * elideMiddleOf() shortens the whole text instead.
 */
#include "StatusTexts.h"

#include "device/LineSettings.h"
#include "serial/ClockText.h"
#include "serial/LinkKeeper.h"
#include "serial/PanelClock.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

QString portErrorHint(PortErrorKind kind)
{
    QString wayOut;
    switch (kind) {
    case PortErrorKind::NoSuchPort:
    case PortErrorKind::NotSerialDevice: wayOut = QStringLiteral("pick one in the Interface list"); break;
    case PortErrorKind::NoPermission: wayOut = QStringLiteral("join the dialout group"); break;
    case PortErrorKind::Busy: wayOut = QStringLiteral("close the other program"); break;
    case PortErrorKind::Other:
    // Returns before the join below: the reason is empty for these two, so only a bare ": " would
    // come out.
    case PortErrorKind::LineDropped: return {};
    }
    return portErrorReason(kind) + QStringLiteral(": ") + wayOut;
}

StatusPart portStatePart(const PortFacts &port)
{
    using namespace LineSettings;
    if (port.open) {
        StatusPart part{QStringLiteral("%1 · %2 %3%4%5 · open").arg(port.port).arg(BaudRate).arg(DataBits).arg(Parity).arg(StopBits),
                        port.port};
        if (port.writeTotal > 0) {
            const QLocale english(QLocale::English);
            part.text += QStringLiteral(" · send cut short: %1 of %2 bytes went out, the device did not take the rest")
                             .arg(english.toString(port.writeSent), english.toString(port.writeTotal));
        }
        return part;
    }
    StatusPart part{QStringLiteral("%1 · closed").arg(port.port), port.port};
    if (!port.lastError.isEmpty()) {
        part.text += QStringLiteral(" · ") + port.lastError;
        // Replaces the port name as the piece to shorten; the hint added next stays outside it and
        // so remains readable.
        part.elidable = port.lastError;
    }
    // The code alone tells a newcomer nothing; what it means and what to do comes after it.
    if (const QString hint = portErrorHint(port.lastErrorKind); !hint.isEmpty())
        part.text += QStringLiteral(" · ") + hint;
    return part;
}

StatusPart linkStatePart(const LinkFacts &link, const std::optional<QDateTime> &staleSince)
{
    // One drop says all in "waiting since" or "back at"; more tell of a line that comes and goes.
    QString drops = link.drops < 2 ? QString()
                                   : QStringLiteral(" · %1 drops since %2").arg(link.drops).arg(clockText(link.firstDrop));
    // Counted apart from the drops: one drop that cut one record gives only " · 1 record cut short
    // by a drop", with no drop count before it.
    if (link.recordsCut == 1)
        drops += QStringLiteral(" · 1 record cut short by a drop");
    else if (link.recordsCut > 1)
        drops += QStringLiteral(" · %1 records cut short by drops").arg(link.recordsCut);

    StatusPart part;
    switch (link.keeping) {
    case LinkKeeping::Waiting: {
        // Why the last retry failed says more than what ended the link, once there is such a why.
        const bool retryTold = !link.retryWhy.isEmpty();
        const QString why = retryTold ? link.retryWhy : link.error;
        part.text = QStringLiteral("%1 · closed · waiting since %2 · %3").arg(link.port.port, clockText(link.since), why) + drops;
        // Follows the choice of why: the link's error without a retry reason, else the retry's
        // error, and the port name when that retry left no error text.
        part.elidable = !retryTold ? link.error : link.retryError.isEmpty() ? link.port.port : link.retryError;
        break;
    }
    case LinkKeeping::Back:
        part = portStatePart(link.port);
        part.text += QStringLiteral(" · back at %1 after %2").arg(clockText(link.backAt), LinkKeeper::durationText(link.outageSeconds))
                     + drops;
        break;
    case LinkKeeping::NotWaited:
        part = portStatePart(link.port);
        part.text += QStringLiteral(" · not waited for: the next send opens it") + drops;
        break;
    // The drops worked out above are left out here.
    case LinkKeeping::Idle:
        part = portStatePart(link.port);
        break;
    }
    // Added last, whichever state was chosen above.
    if (staleSince)
        part.text += QStringLiteral(" · No status record since %1").arg(clockText(*staleSince));
    return part;
}

namespace {

QString loggingText(const QString &file, const LogFigures &figures)
{
    // Grouped the same way whatever the machine's language, like every other text of the panel.
    const QString count = QLocale(QLocale::English).toString(figures.records);
    // One arg() call fills all three places in a single pass, so a file named "run%2.csv" keeps
    // its name.
    QString text = QStringLiteral("Logging to %1 · %2 %3").arg(file, count,
                                                                 figures.records == 1 ? QStringLiteral("record")
                                                                                      : QStringLiteral("records"));
    // Without this check, 0 would be shown as the epoch's time of day.
    if (figures.lastMs > 0)
        text += QStringLiteral(" · last %1").arg(clockText(PanelClock::localTime(figures.lastMs)));
    return text;
}

} // namespace

LoggingPart loggingPart(const QString &fileName, const LogFigures &figures)
{
    const QString name = QFileInfo(fileName).fileName();
    return {{loggingText(name, figures), name}, loggingText(QDir::toNativeSeparators(fileName), figures)};
}
