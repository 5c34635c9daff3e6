#pragma once

#include "device/LineFormat.h"
#include "status/StatusTexts.h"

#include <QList>
#include <QString>
#include <QTimer>

#include <functional>
#include <limits>

class LogWriter;
class TSaveDialog;

// The log's state beside the writer: whether "Save Logdata" is ticked, which file the save
// dialog holds, the figures of what went there, and when the status bar's log part is shown.
// It takes one call per received batch and decides whether the batch is logged; the writer
// does the writing and keeps the account of what it could not write.
class LogControl
{
public:
    // The file is the one `dialog` holds (svLogdata.FileName), read afresh where it is needed:
    // only a confirmed choice in the dialog changes it.
    LogControl(LogWriter &writer, const TSaveDialog &dialog);
    LogControl(const LogControl &) = delete;
    LogControl &operator=(const LogControl &) = delete;

    // Hands a received batch to the writer, logged or not: the writer sees every batch so that
    // it always knows where a long record ends. Logged only when "Save Logdata" is ticked and a
    // file is chosen. What goes wrong is shown at once; the figures of a log that works at most
    // every FiguresShownMs, or a flood would reword the status bar with every read.
    void received(const QList<LineFormat::RxText> &texts);

    // "Save Logdata" ticked or cleared: called by the box's own signal, so that the state kept
    // here follows the box exactly. A failure belongs to the run of logging that met it:
    // ticking or clearing starts the account of lost records and the figures afresh. What keeps
    // the chosen file from being written is no account, though: ticking looks at the file again
    // and says so at once.
    void saveLogToggled(bool on);

    // A file confirmed in the dialog: what the old file's failure said is not this file's, and
    // the figures count what goes to the new one. Made at once if it is missing.
    void fileChosen();

    // Ticked with nowhere to write: that would look like logging while nothing is kept.
    bool tickedWithoutFile() const;

    // The save dialog as "Save Logdata" and the folder button open it, titled `title`.
    static void setUpDialog(TSaveDialog &dialog, const QString &title);

    // The status bar's log part and its tooltip: what keeps the log file from being written (no
    // file chosen, or the writer's account of a failure); while logging works, where the
    // records go and how many went there; empty while not logging and all is well.
    LoggingPart state() const;
    // Shows state() now, through `shown`.
    void showState();
    std::function<void(const LoggingPart &)> shown;
    // Figures are held back, to be shown when the interval since the last showing is up.
    bool figuresDue() const { return m_figuresShown.isActive(); }

    static constexpr int FiguresShownMs = 200;

private:
    LoggingPart stateFor(bool hasFile) const;
    void show(bool hasFile);
    void showFigures();

    LogWriter &m_writer;
    const TSaveDialog &m_dialog;
    bool m_ticked = false;
    LogFigures m_figures;
    QTimer m_figuresShown;   // runs only while figures are held back
    qint64 m_figuresShownAt = std::numeric_limits<qint64>::min() / 2; // steady ms; long ago
};
