#include "LogWriter.h"

#include "serial/ClockText.h"
#include "serial/PanelClock.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

QString notRegular(const QString &fileName)
{
    return QStringLiteral("%1 is not a regular file").arg(fileName);
}

QString systemCause(const QString &fileName, int error)
{
    return QStringLiteral("%1: %2").arg(fileName, LogFile::reason(error));
}

// Why a name could not be opened, in the words the status bar shows after "Log not written: ".
QString openCause(const QString &fileName, const LogFile::Opened &opened)
{
    if (opened.isLink)
        return QStringLiteral("%1 is a link, which the log does not follow").arg(fileName);
    return opened.notRegular ? notRegular(fileName) : systemCause(fileName, opened.error);
}

QString records(qint64 n)
{
    return n == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(n);
}

// The beginning of a record that did not end could not be taken back out of the file.
QString halfRecordStays(const QString &file, int error)
{
    return QStringLiteral("%1 keeps half a record, which could not be taken back: %2").arg(file, LogFile::reason(error));
}

QString inUse(const QString &fileName)
{
    return QStringLiteral("%1 is in use by another program").arg(fileName);
}

// The records among texts: each one that ends, and one more for a record still going on.
qint64 recordsIn(const QList<LineFormat::RxText> &texts)
{
    const qint64 ended = std::count_if(texts.begin(), texts.end(), [](const auto &t) { return t.endedByLf; });
    return ended + (!texts.isEmpty() && !texts.back().endedByLf ? 1 : 0);
}

// The name by the folder it is in as that folder is now, symbolic links and all resolved; empty
// when the folder cannot be resolved (not there yet).
QString resolvedPath(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || info.fileName().isEmpty())
        return QString();
    return QDir(folder).filePath(info.fileName());
}

} // namespace

LogWriter::LogWriter()
{
    m_retry.setInterval(1000);
    QObject::connect(&m_retry, &QTimer::timeout, [this] {
        retryWaiting();
        if (stateChanged)
            stateChanged();
    });
    m_sync.setSingleShot(true);
    QObject::connect(&m_sync, &QTimer::timeout, [this] { syncNow(); });
}

void LogWriter::write(const QString &fileName, const QList<LineFormat::RxText> &texts)
{
    if (texts.isEmpty() || m_finished)
        return;
    if (!m_waiting.isEmpty()) {
        if (fileName == m_waitingFile) {
            // Behind the ones that wait, never before them; tried with them each second.
            wait(fileName, texts);
            return;
        }
        // Logging stopped or moved to another file: one last try, then they are lost.
        retryWaiting();
        dropWaiting();
    }
    writeBatch(fileName, texts);
    if (m_unsynced.isOpen() && m_unsyncedSince.hasExpired(1000))
        syncNow(); // the timer is late in a flood: the second is up all the same
}

void LogWriter::writeBatch(const QString &fileName, const QList<LineFormat::RxText> &texts)
{
    if (fileName.isEmpty()) {
        abandonOpenRecord();
        m_skipping = !texts.back().endedByLf;
        return;
    }
    if (m_open && m_open->file != fileName)
        abandonOpenRecord();
    const QString path = pathOf(fileName);
    const bool skippingBefore = m_skipping;

    // With a long record open, what the name leads to now decides whether the record may go
    // on, and so what this batch holds: look before putting the batch together.
    std::optional<LogFile::Opened> opened;
    if (m_open) {
        opened = LogFile::openForAppend(path);
        if (opened->file.isOpen() && dropOpenRecordIfRotated(fileName, opened->identity, opened->size))
            opened->size = opened->file.size(); // the record's beginning may have been cut off it
    }
    Batch batch = assemble(texts);
    if (batch.bytes.isEmpty() && !batch.endsOpen)
        return; // only the rest of a record that is not logged

    if (!opened)
        opened = LogFile::openForAppend(path);
    if (opened->file.isOpen()) {
        lineEndFirst(*opened, batch);
        commit(fileName, path, *opened, batch);
    } else if (opened->inUse) {
        // Held by another program for now: the batch waits as it came, and a long record open
        // in the file stays open.
        m_skipping = skippingBefore;
        startWaiting(fileName, texts);
    } else {
        abandonOpenRecord();
        m_skipping = batch.endsMidRecord;
        fail(openCause(fileName, *opened), batch.records());
    }
}

LogWriter::Batch LogWriter::assemble(const QList<LineFormat::RxText> &texts)
{
    Batch batch;
    bool skipping = m_skipping;
    for (const auto &t : texts) {
        if (skipping) {
            skipping = !t.endedByLf;
            continue;
        }
        LineFormat::appendLogLine(batch.bytes, t.text);
        if (t.endedByLf)
            batch.wholeEnds.append(batch.bytes.size());
        else
            batch.bytes.chop(2); // the record goes on in the next text
    }
    m_skipping = skipping;
    batch.endsMidRecord = !texts.back().endedByLf;
    batch.endsOpen = !skipping && batch.endsMidRecord;
    return batch;
}

void LogWriter::lineEndFirst(const LogFile::Opened &opened, Batch &batch) const
{
    batch.at = opened.size;
    // Where the file ends with a whole line: before a long record begun in an earlier batch,
    // otherwise where this batch's first record begins.
    batch.wholeBefore = m_open ? std::min(m_open->start, opened.size) : opened.size;
    // A file that ends in the middle of a line gets its line end before the next record, so
    // that the record is not glued onto what another writer (or a panel that was killed) left.
    // Bytes that this run did not write are never taken out. A file that still ends where this
    // run's last write did ends with a line end of the panel's own.
    if (m_open || opened.size == 0 || (opened.identity == m_endIdentity && opened.size == m_end))
        return;
    const int last = opened.file.lastByte(opened.size);
    const QByteArray lineEnd = last == '\r'                 ? QByteArray("\n")
                               : last >= 0 && last != '\n' ? QByteArray("\r\n")
                                                           : QByteArray();
    if (lineEnd.isEmpty())
        return;
    batch.bytes.prepend(lineEnd);
    for (qsizetype &end : batch.wholeEnds)
        end += lineEnd.size();
    batch.wholeBefore += lineEnd.size();
}

void LogWriter::commit(const QString &fileName, const QString &path, LogFile::Opened &opened, Batch &batch)
{
    LogFile &file = opened.file;
    const auto [done, writeError] = file.writeWhole(batch.bytes);
    int error = writeError;
    // Kept while a record stays open in the file, so that its beginning can be taken back even
    // after the file was renamed or deleted. Taken before close(), which may still report that
    // the bytes did not get out (on a network file system).
    LogFile kept;
    if (!error && batch.endsOpen)
        kept = m_open && m_open->kept.isOpen() ? std::move(m_open->kept) // the same file: checked before
                                               : file.duplicate();
    if (!error) {
        written(fileName, file, opened.identity, batch.at + batch.bytes.size(), batch.wholeEnds.size());
        error = file.close();
    }
    if (error) {
        cutBackAfterFailure(fileName, path, opened, kept, batch, done, error);
        return;
    }
    m_open.reset();
    if (batch.endsOpen)
        m_open = OpenRecord{fileName,
                            path,
                            batch.wholeEnds.isEmpty() ? batch.wholeBefore : batch.at + batch.wholeEnds.back(),
                            batch.at + batch.bytes.size(),
                            opened.identity,
                            std::move(kept)};
    resumed();
}

void LogWriter::cutBackAfterFailure(const QString &fileName, const QString &path, LogFile::Opened &opened,
                                    LogFile &kept, const Batch &batch, qsizetype done, int error)
{
    // Cut the file back to its last whole record, so that a reader never meets half a record
    // and nothing written later is glued onto one.
    m_end = -1;
    qsizetype wholeWritten = 0;
    qint64 keep = batch.wholeBefore;
    for (const qsizetype end : batch.wholeEnds) {
        if (end > done)
            break;
        ++wholeWritten;
        keep = batch.at + end;
    }
    int cutError;
    if (opened.file.isOpen())
        cutError = opened.file.cutBack(keep);
    else if (kept.isOpen())
        cutError = kept.cutBack(keep);
    else // close() reported the failure: the bytes may be in the file anyway
        cutError = LogFile::cutBack(path, keep, opened.identity);
    m_open.reset();
    m_skipping = batch.endsMidRecord;
    QString cause = systemCause(fileName, error);
    if (cutError)
        cause += QStringLiteral("; ") + halfRecordStays(QStringLiteral("it"), cutError);
    fail(cause, batch.records() - wholeWritten);
}

QString LogWriter::pathOf(const QString &fileName)
{
    if (fileName == m_chosen && !m_chosenPath.isEmpty())
        return m_chosenPath;
    const QString resolved = resolvedPath(fileName);
    if (resolved.isEmpty())
        return fileName; // its folder is not there (yet): resolved once it is
    m_chosen = fileName;
    m_chosenPath = resolved;
    return resolved;
}

void LogWriter::wait(const QString &fileName, const QList<LineFormat::RxText> &texts)
{
    qint64 lost = 0;
    for (const auto &t : texts) {
        if (m_waitDropping) {
            m_waitDropping = !t.endedByLf;
            continue;
        }
        if (m_waitingBytes + t.text.size() <= MaxWaitingBytes) {
            m_waiting.append(t);
            m_waitingBytes += t.text.size();
            continue;
        }
        // No room: this record is lost, and so is what of it waits already.
        while (!m_waiting.isEmpty() && !m_waiting.back().endedByLf) {
            m_waitingBytes -= m_waiting.back().text.size();
            m_waiting.removeLast();
        }
        m_waitDropping = !t.endedByLf;
        if (!m_waiting.isEmpty() || (!m_open && !m_skipping)) {
            ++lost;
            continue;
        }
        // The record began before the waiting ones: in the file, or not logged at all.
        if (m_open) {
            abandonOpenRecord();
            ++lost;
        }
        m_skipping = false; // the waiting ones start with the record after it
    }
    if (lost > 0)
        fail(inUse(fileName), lost);
    showState();
}

void LogWriter::startWaiting(const QString &fileName, const QList<LineFormat::RxText> &texts)
{
    m_waiting = texts;
    m_waitingFile = fileName;
    m_waitingBytes = 0;
    for (const auto &t : texts)
        m_waitingBytes += t.text.size();
    m_retry.start();
    showState();
}

void LogWriter::retryWaiting()
{
    if (m_waiting.isEmpty()) {
        m_retry.stop();
        return;
    }
    const QString fileName = m_waitingFile;
    // Looked at before the waiting records are put together: that costs a copy of them all.
    if (LogFile::Opened probe = LogFile::openForAppend(pathOf(fileName)); !probe.file.isOpen() && probe.inUse)
        return;
    const QList<LineFormat::RxText> texts = std::exchange(m_waiting, {});
    m_waitingBytes = 0;
    writeBatch(fileName, texts); // waits again while the file is still in use
    if (!m_waiting.isEmpty())
        return;
    m_retry.stop();
    m_waitDropping = false;
    if (!m_failing && m_state.startsWith(QLatin1String("Log waiting: ")))
        m_state.clear();
}

void LogWriter::dropWaiting()
{
    if (m_waiting.isEmpty())
        return;
    const qint64 lost = recordsIn(m_waiting) - (m_skipping && !m_waiting.front().endedByLf ? 1 : 0);
    const bool endsMidRecord = !m_waiting.back().endedByLf;
    const QString fileName = m_waitingFile;
    m_waiting.clear();
    m_waitingBytes = 0;
    m_retry.stop();
    abandonOpenRecord();
    m_skipping = endsMidRecord || m_waitDropping;
    m_waitDropping = false;
    m_state.clear();
    fail(inUse(fileName), lost);
}

qint64 LogWriter::waitingRecords() const
{
    return recordsIn(m_waiting);
}

void LogWriter::written(const QString &fileName, const LogFile &file, const LogFile::Identity &identity, qint64 end,
                        qint64 records)
{
    m_endIdentity = identity;
    m_end = end;
    if (!syncToDisk)
        return;
    if (!m_unsynced.isOpen() || m_unsyncedIdentity != identity) {
        syncNow(); // another file's records first
        m_unsynced = file.duplicate();
        m_unsyncedIdentity = identity;
        m_unsyncedFile = fileName;
        m_unsyncedRecords = 0;
        m_unsyncedSince.start();
        m_sync.start(1000);
    }
    m_unsyncedRecords += records; // on the disk with the rest of this second's records
}

void LogWriter::syncNow()
{
    m_sync.stop();
    if (!m_unsynced.isOpen())
        return;
    m_flusher.flush(std::exchange(m_unsynced, LogFile()),
                    [this, fileName = m_unsyncedFile, records = m_unsyncedRecords](int error) {
                        flushed(fileName, records, error);
                    });
}

void LogWriter::flushed(const QString &fileName, qint64 records, int error)
{
    if (!error)
        return;
    // The system could not promise that the second's records are on the disk: they count as
    // lost, and the next write that works says when logging resumed.
    fail(systemCause(fileName, error), records);
    if (stateChanged)
        stateChanged();
}

void LogWriter::finish()
{
    if (m_finished)
        return;
    retryWaiting();
    abandonOpenRecord();
    syncNow();
    m_flusher.waitForAll(); // the panel's end waits for the last flush
    m_retry.stop();
    m_finished = true;
}

void LogWriter::showState()
{
    if (m_waiting.isEmpty())
        return;
    const QString waiting = records(recordsIn(m_waiting)) + QStringLiteral(" waiting");
    m_state = m_failing && m_lost > 0
                  ? QStringLiteral("Log waiting: %1 (%2, %3 lost)").arg(inUse(m_waitingFile), waiting, records(m_lost))
                  : QStringLiteral("Log waiting: %1 (%2)").arg(inUse(m_waitingFile), waiting);
}

void LogWriter::touch(const QString &fileName)
{
    // Chosen now: its folder is resolved afresh.
    m_chosen.clear();
    const LogFile::Opened opened = LogFile::openForAppend(pathOf(fileName));
    if (!opened.file.isOpen()) {
        fail(openCause(fileName, opened), 0);
        return;
    }
    if (!m_failing)
        m_state.clear(); // a new file: an old account of lost records no longer applies
}

void LogWriter::recordCut()
{
    m_waitDropping = false; // nothing of that record is still to come
    // Its pieces that wait for the file go; the whole records before them still wait.
    while (!m_waiting.isEmpty() && !m_waiting.back().endedByLf) {
        m_waitingBytes -= m_waiting.back().text.size();
        m_waiting.removeLast();
    }
    if (!m_waiting.isEmpty())
        return; // it began inside the queue, which still starts as it did
    if (!abandonOpenRecord() && stateChanged)
        stateChanged(); // no write follows that would show it
    m_skipping = false;
}

bool LogWriter::abandonOpenRecord()
{
    if (!m_open)
        return true;
    // Logging stopped or moved in the middle of a long record: its beginning is taken back,
    // and the rest of it is not written anywhere.
    const int error = m_open->kept.isOpen() ? m_open->kept.cutBack(m_open->start)
                                            : LogFile::cutBack(m_open->path, m_open->start, m_open->identity);
    const QString fileName = m_open->file;
    m_open.reset();
    m_end = -1;
    m_skipping = true;
    if (!error)
        return true;
    // An append-only file (chattr +a) keeps what was written: the next record starts a line of
    // its own after it, but a reader meets half a record, and the operator must know.
    fail(halfRecordStays(fileName, error), 1);
    return false;
}

bool LogWriter::dropOpenRecordIfRotated(const QString &fileName, const LogFile::Identity &identity, qint64 size)
{
    // Another file under the name (the old one renamed or deleted, as log rotation does), or
    // this one cut below what was written of the record (copied and truncated): the record's
    // beginning is not where its rest would go, so the record is lost.
    const bool sameFile = identity == m_open->identity;
    if (sameFile && size >= m_open->end)
        return false;
    if (!abandonOpenRecord())
        return true; // counted, and said: half of it stays in the old file
    fail(sameFile ? QStringLiteral("%1 was cut short while a record was being written").arg(fileName)
                  : QStringLiteral("%1 was moved or deleted while a record was being written").arg(fileName),
         1);
    return true;
}

void LogWriter::fail(const QString &cause, qint64 lost)
{
    if (!m_failing) {
        m_failing = true;
        m_failingSince = PanelClock::localNow().time();
        m_lost = 0;
    }
    m_lost += lost;
    m_cause = cause;
    m_state = m_lost > 0 ? QStringLiteral("Log not written: %1 (%2)").arg(m_cause, records(m_lost))
                         : QStringLiteral("Log not written: %1").arg(m_cause);
    showState();
}

void LogWriter::forget()
{
    m_failing = false;
    m_lost = 0;
    m_cause.clear();
    m_state.clear();
    showState(); // records still waiting for their file are no account: they are not lost
}

void LogWriter::resumed()
{
    if (!m_failing)
        return;
    m_failing = false;
    if (m_lost == 0) {
        m_state.clear();
        return;
    }
    m_state = QStringLiteral("Log resumed at %1 after %2 lost since %3 (%4)")
                  .arg(clockText(PanelClock::localNow().time()), records(m_lost), clockText(m_failingSince), m_cause);
}
