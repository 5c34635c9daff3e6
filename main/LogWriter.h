#pragma once

// Appends received texts to the log file so that the file only ever holds whole records, and
// keeps the operator's account of what could not be written. Plain code with no widgets: the
// window hands it every received batch and shows stateText() in its status bar.
//
// A text cut at LineFormat::MaxPending continues in the next one; the writer puts the pieces
// of such a long record on one line, ending it when the piece with its LF arrives. A file that
// is rotated (moved, deleted, or copied and cut) while such a record is open in it does not get
// the rest: the record counts as lost, the old file is cut back to its last whole record where
// it can still be reached, and the new file starts with the next whole record.
//
// Nothing here may block the thread it runs on (the window's): the file is opened without
// waiting, and anything that is not a regular file (a FIFO, a device, a socket, a folder) is
// refused instead of written.

#include "LineFormat.h"
#include "LogFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

class LogWriter
{
public:
    // Writes one received batch to fileName, or follows where records end without writing
    // when fileName names no file (logging off). Failures never throw; they show in stateText().
    void write(const QString &fileName, const QList<LineFormat::RxText> &texts);

    // Makes sure the chosen file exists, without changing what it holds. A failure shows in
    // stateText() at once, before any record is lost.
    void touch(const QString &fileName);

    // The line ended before the record in progress did: a long record's begun line is taken
    // back out of the file, and the next text starts a record of its own.
    void recordCut();

    // Drops the account of a failure (the operator chose another file or switched logging):
    // what it said belongs to the run of logging that met it.
    void forget();

    // For the status bar: empty while all is well; what fails and how many records were lost
    // while it lasts; once writing works again, when it resumed and how many were lost.
    QString stateText() const { return m_state; }

    // Records lost since the current failure began (0 while writing works).
    qint64 lostRecords() const { return m_failing ? m_lost : 0; }

private:
    void fail(const QString &cause, qint64 lost);
    void resumed();
    void abandonOpenRecord();
    // True when the open record was given up: the name leads to another file now, or to this
    // one cut below what was written of the record.
    bool dropOpenRecordIfRotated(const QString &fileName, const LogFile::Identity &identity, qint64 size);

    // A long record whose first pieces are in `file`; its line begins at `start`, and what was
    // written of it ends at `end`. The file stays open until the record is done, so the
    // beginning can still be taken back from a file that was renamed or deleted meanwhile.
    struct OpenRecord
    {
        QString file;
        qint64 start = 0;
        qint64 end = 0;
        LogFile::Identity identity;
        LogFile kept; // not open when no handle was left to keep
    };
    std::optional<OpenRecord> m_open;
    // The rest of the current record is not logged: its beginning was not.
    bool m_skipping = false;

    bool m_failing = false;
    qint64 m_lost = 0;
    QTime m_failingSince;
    QString m_cause;
    QString m_state;
};
