#pragma once

// Appends received texts to the log file so that the file only ever holds whole records, and
// keeps the operator's account of what could not be written.
//
// A text cut at LineFormat::MaxPending continues in the next one; the writer puts the pieces
// of such a long record on one line, ending it when the piece with its LF arrives. A file that
// is rotated (moved, deleted, or copied and cut) while such a record is open in it does not get
// the rest: the record counts as lost, the old file is cut back to its last whole record where
// it can still be reached, and the new file starts with the next whole record.
//
// Nothing here may block the thread it runs on (the window's): the file is opened without
// waiting, and anything that is not a regular file (a FIFO, a device, a socket, a folder) is
// refused instead of written. So is a name that became a link: the chosen file's folder is
// resolved once, when the file is chosen, and the name itself is never followed.
//
// Every record starts a line of its own: a file that ends in the middle of a line (a panel
// killed in a long record, another program, the operator's own file) first gets the missing
// line end. A long record still open when the panel ends in order is taken back out (finish()).
//
// A file that another program holds for a while (a lease being broken, a Windows program that
// opened it without sharing) does not lose records: they wait, up to MaxWaitingBytes, and are
// tried again every second. What was written is put on the disk at most a second later, once
// for everything written in that second, by a thread of its own (LogFlusher): the window does
// not wait for the disk. A flush that fails counts that second's records as lost.

#include "device/LineFormat.h"
#include "LogFile.h"
#include "LogFlusher.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QElapsedTimer>
#include <QTime>
#include <QTimer>

#include <functional>
#include <optional>

class LogWriter
{
public:
    // Records that wait for a file in use by another program, in bytes of received text; beyond
    // that they are lost and counted as any other loss.
    static constexpr qsizetype MaxWaitingBytes = 16 * 1024 * 1024;

    LogWriter();
    ~LogWriter() { finish(); }
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    // Writes one received batch to fileName, or follows where records end without writing
    // when fileName names no file (logging off). Failures never throw; they show in stateText().
    void write(const QString &fileName, const QList<LineFormat::RxText> &texts);

    // Makes sure the chosen file exists, without changing what it holds. A failure shows in
    // stateText() at once, before any record is lost.
    void touch(const QString &fileName);

    // The line ended before the record in progress did: a long record's begun line is taken
    // back out of the file (or its pieces waiting for the file are dropped), and the next text
    // starts a record of its own.
    void recordCut();

    // Drops the account of a failure (the operator chose another file or switched logging):
    // what it said belongs to the run of logging that met it.
    void forget();

    // The panel ends in order (its window closed, a signal to end, the Windows session ending):
    // a long record still open is taken back out of the file, records still waiting get one
    // last try, and what was written goes to the disk. Nothing is written afterwards.
    void finish();

    // Called when stateText() changed without a write: records that waited got written, or
    // were lost.
    std::function<void()> stateChanged;

    // Records waiting for the file to be free again.
    qint64 waitingRecords() const;

    // Off only for the flood benchmark's comparison of the cost of putting records on the disk.
    bool syncToDisk = true;
    // A handle of the file written last is kept until its records are on the disk, a second
    // and the flush's own time at most; on Windows, another program cannot have the file to
    // itself until then.
    bool syncPending() const { return m_unsynced.isOpen() || m_flusher.busy(); }

    // For the status bar: empty while all is well; what fails and how many records were lost
    // while it lasts; once writing works again, when it resumed and how many were lost.
    QString stateText() const { return m_state; }

    // Records lost since the current failure began (0 while writing works).
    qint64 lostRecords() const { return m_failing ? m_lost : 0; }

private:
    // One batch as one write: its records' lines, and what the file must hold around them.
    struct Batch
    {
        QByteArray bytes;
        // Where each whole record ends in bytes.
        QList<qsizetype> wholeEnds;
        // The batch's last text leaves a record to be continued by the next batch...
        bool endsMidRecord = false;
        // ...and this batch writes (or tries to write) that record's latest piece.
        bool endsOpen = false;
        // The file's size when bytes go in, and where it ends with a whole line before them.
        qint64 at = 0;
        qint64 wholeBefore = 0;
        qint64 records() const { return wholeEnds.size() + (endsOpen ? 1 : 0); }
    };

    void writeBatch(const QString &fileName, const QList<LineFormat::RxText> &texts);
    // The steps of a batch's write: its bytes; a line end first where the file ends mid-line;
    // the write itself, which leaves the file ending with a whole line or the open record's
    // latest piece; and on failure the file cut back to its last whole record.
    Batch assemble(const QList<LineFormat::RxText> &texts);
    void lineEndFirst(const LogFile::Opened &opened, Batch &batch) const;
    void commit(const QString &fileName, const QString &path, LogFile::Opened &opened, Batch &batch);
    void cutBackAfterFailure(const QString &fileName, const QString &path, LogFile::Opened &opened,
                             LogFile &kept, const Batch &batch, qsizetype done, int error);
    // The name as it is opened: in the folder the chosen name led to when it was chosen.
    QString pathOf(const QString &fileName);
    // The first batch that waits for the file, and those behind it.
    void startWaiting(const QString &fileName, const QList<LineFormat::RxText> &texts);
    void wait(const QString &fileName, const QList<LineFormat::RxText> &texts);
    void retryWaiting();
    void dropWaiting();
    // The file written last is put on the disk a second after the first unsynced write.
    void written(const QString &fileName, const LogFile &file, const LogFile::Identity &identity, qint64 end,
                 qint64 records);
    // Hands the file written last to the flusher; see flushed().
    void syncNow();
    void flushed(const QString &fileName, qint64 records, int error);
    void showState();
    void fail(const QString &cause, qint64 lost);
    void resumed();
    // False when the record's beginning stays in the file (an append-only file); the status
    // bar says so then.
    bool abandonOpenRecord();
    // True when the open record was given up: the name leads to another file now, or to this
    // one cut below what was written of the record.
    bool dropOpenRecordIfRotated(const QString &fileName, const LogFile::Identity &identity, qint64 size);

    // A long record whose first pieces are in `file`; its line begins at `start`, and what was
    // written of it ends at `end`. The file stays open until the record is done, so the
    // beginning can still be taken back from a file that was renamed or deleted meanwhile.
    struct OpenRecord
    {
        QString file;
        QString path; // as opened (see pathOf())
        qint64 start = 0;
        qint64 end = 0;
        LogFile::Identity identity;
        LogFile kept; // not open when no handle was left to keep
    };
    std::optional<OpenRecord> m_open;
    // The rest of the current record is not logged: its beginning was not.
    bool m_skipping = false;

    // The chosen name and the path it is opened by.
    QString m_chosen;
    QString m_chosenPath;

    // Where this run's last write ended, in which file: a file that still ends there ends
    // with a line end of the panel's own and need not be looked at.
    LogFile::Identity m_endIdentity;
    qint64 m_end = -1;

    // Texts that wait for m_waitingFile to be free, in order, with the skip state they start in.
    QList<LineFormat::RxText> m_waiting;
    QString m_waitingFile;
    qsizetype m_waitingBytes = 0;
    // The rest of a record that did not fit among the waiting ones is not kept either.
    bool m_waitDropping = false;
    QTimer m_retry;

    // A handle of the file written last, until it is handed to the flusher; the file's name as
    // the operator chose it and the records written to it since.
    LogFile m_unsynced;
    LogFile::Identity m_unsyncedIdentity;
    QString m_unsyncedFile;
    qint64 m_unsyncedRecords = 0;
    QElapsedTimer m_unsyncedSince;
    QTimer m_sync;
    LogFlusher m_flusher;

    bool m_finished = false;
    bool m_failing = false;
    qint64 m_lost = 0;
    QTime m_failingSince;
    QString m_cause;
    QString m_state;
};
