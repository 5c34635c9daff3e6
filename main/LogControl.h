#pragma once

#include "LineFormat.h"
#include "StatusTexts.h"

#include <QList>
#include <QString>

class LogWriter;
class TSaveDialog;

// What the log file's controls decide ("Save Logdata", File and its folder button): whether a
// received batch is logged, what the save dialog offers, and what the status bar's log part
// says. The writer does the writing and keeps the account of what it could not write.
class LogControl
{
public:
    explicit LogControl(LogWriter &writer) : m_writer(writer) {}

    // Hands a received batch to the writer, logged or not: the writer sees every batch so that
    // it always knows where a long record ends. Logged only when "Save Logdata" is ticked and a
    // file is chosen; true then.
    bool log(bool saveLogTicked, const QString &fileName, const QList<LineFormat::RxText> &texts);

    // "Save Logdata" ticked or cleared. A failure belongs to the run of logging that met it:
    // ticking or clearing starts the account of lost records afresh. What keeps the chosen file
    // from being written is no account, though: ticking looks at the file again and says so
    // at once.
    void saveLogToggled(bool on, const QString &fileName);

    // A file confirmed in the dialog: what the old file's failure said is not this file's.
    void fileChosen(const QString &fileName);

    // Ticked with nowhere to write: that would look like logging while nothing is kept.
    static bool tickedWithoutFile(bool saveLogTicked, const QString &fileName);

    // The save dialog as "Save Logdata" and the folder button open it, titled `title`.
    static void setUpDialog(TSaveDialog &dialog, const QString &title);

    // The status bar's log part: what keeps the log file from being written (no file chosen, or
    // the writer's account of a failure); empty when all is well.
    StatusPart statePart(bool saveLogTicked, const QString &fileName) const;

private:
    LogWriter &m_writer;
};
