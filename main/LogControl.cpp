/*
 * Turns the state of the log controls into calls on the shared LogWriter and into status text. The
 * tick and file name come in with each call and are not kept here; what went wrong is remembered
 * by the writer alone.
 */
#include "LogControl.h"

#include "FormLogic.h"
#include "LogWriter.h"
#include "TSaveDialog.h"

bool LogControl::log(bool saveLogTicked, const QString &fileName, const QList<LineFormat::RxText> &texts)
{
    const bool logging = saveLogTicked && !namesNoFile(fileName);
    // An empty name makes the writer take back a half-written record and skip its rest.
    m_writer.write(logging ? fileName : QString(), texts);
    return logging;
}

void LogControl::saveLogToggled(bool on, const QString &fileName)
{
    // Forget first: touch() may record a new failure, which forgetting afterwards would wipe out.
    m_writer.forget();
    if (on && !namesNoFile(fileName))
        m_writer.touch(fileName);
}

void LogControl::fileChosen(const QString &fileName)
{
    m_writer.forget();
    m_writer.touch(fileName);
}

bool LogControl::tickedWithoutFile(bool saveLogTicked, const QString &fileName)
{
    return saveLogTicked && namesNoFile(fileName);
}

void LogControl::setUpDialog(TSaveDialog &dialog, const QString &title)
{
    dialog.Title = title;
    dialog.Filter = QStringLiteral("CSV Logdaten (*.csv)|*.csv|Any file (*.*)|*.*");
    dialog.DefaultExt = QStringLiteral("csv");
}

StatusPart LogControl::statePart(bool saveLogTicked, const QString &fileName) const
{
    if (tickedWithoutFile(saveLogTicked, fileName))
        return {QStringLiteral("Save Logdata is on, but no log file is chosen: use the folder button"), QString()};
    return {m_writer.stateText(), fileName};
}
