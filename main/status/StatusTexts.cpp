#include "StatusTexts.h"

#include "ClockText.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

StatusPart linkStatePart(const QString &keeperText, const QString &portError, const QString &portName,
                         const std::optional<QDateTime> &staleSince)
{
    QString text = keeperText;
    if (staleSince)
        text += QStringLiteral(" · No status record since %1").arg(clockText(*staleSince));
    return {text, portError.isEmpty() || !text.contains(portError) ? portName : portError};
}

namespace {

QString loggingText(const QString &file, const LogFigures &figures)
{
    // Grouped the same way whatever the machine's language, like every other text of the panel.
    const QString count = QLocale(QLocale::English).toString(figures.records);
    QString text = QStringLiteral("Logging to %1 · %2 %3").arg(file, count,
                                                                 figures.records == 1 ? QStringLiteral("record")
                                                                                      : QStringLiteral("records"));
    if (figures.lastMs > 0)
        text += QStringLiteral(" · last %1").arg(clockText(QDateTime::fromMSecsSinceEpoch(figures.lastMs)));
    return text;
}

} // namespace

LoggingPart loggingPart(const QString &fileName, const LogFigures &figures)
{
    const QString name = QFileInfo(fileName).fileName();
    return {{loggingText(name, figures), name}, loggingText(QDir::toNativeSeparators(fileName), figures)};
}
