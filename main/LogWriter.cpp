#include "LogWriter.h"

#include "ClockText.h"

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
    return opened.notRegular ? notRegular(fileName) : systemCause(fileName, opened.error);
}

QString records(qint64 n)
{
    return n == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(n);
}

} // namespace

void LogWriter::write(const QString &fileName, const QList<LineFormat::RxText> &texts)
{
    if (texts.isEmpty())
        return;
    // Whether the last text leaves a record unfinished, to be continued by the next batch.
    const bool endsMidRecord = !texts.back().endedByLf;
    if (fileName.isEmpty()) {
        abandonOpenRecord();
        m_skipping = endsMidRecord;
        return;
    }
    if (m_open && m_open->file != fileName)
        abandonOpenRecord();

    // With a long record open, what the name leads to now decides whether the record may go
    // on, and so what this batch holds: look before putting the batch together.
    std::optional<LogFile::Opened> opened;
    if (m_open) {
        opened = LogFile::openForAppend(fileName);
        if (opened->file.isOpen() && dropOpenRecordIfRotated(fileName, opened->identity, opened->size))
            opened->size = opened->file.size(); // the record's beginning may have been cut off it
    }

    // The batch as one write, and where each whole record in it ends.
    QByteArray bytes;
    QList<qsizetype> wholeEnds;
    bool skipping = m_skipping;
    for (const auto &t : texts) {
        if (skipping) {
            skipping = !t.endedByLf;
            continue;
        }
        LineFormat::appendLogLine(bytes, t.text);
        if (t.endedByLf)
            wholeEnds.append(bytes.size());
        else
            bytes.chop(2); // the record goes on in the next text
    }
    m_skipping = skipping;
    // A long record of which this batch wrote (or tries to write) the latest piece.
    const bool endsOpen = !skipping && endsMidRecord;
    if (bytes.isEmpty() && !endsOpen)
        return; // only the rest of a record that is not logged
    const qint64 inBatch = wholeEnds.size() + (endsOpen ? 1 : 0);

    if (!opened)
        opened = LogFile::openForAppend(fileName);
    if (!opened->file.isOpen()) {
        abandonOpenRecord();
        m_skipping = endsMidRecord;
        fail(openCause(fileName, *opened), inBatch);
        return;
    }
    LogFile &file = opened->file;
    const qint64 size = opened->size;
    // Where the file ends with a whole record: before a long record begun in an earlier batch,
    // otherwise where this batch begins.
    const qint64 wholeBefore = m_open ? std::min(m_open->start, size) : size;

    const auto [done, writeError] = file.writeWhole(bytes);
    int error = writeError;
    // Kept while a record stays open in the file, so that its beginning can be taken back even
    // after the file was renamed or deleted. Taken before close(), which may still report that
    // the bytes did not get out (on a network file system).
    LogFile kept;
    if (!error && endsOpen) {
        if (m_open && m_open->kept.isOpen())
            kept = std::move(m_open->kept); // the same file: it was checked above
        else
            kept = file.duplicate();
    }
    if (!error)
        error = file.close();

    if (!error) {
        m_open.reset();
        if (endsOpen)
            m_open = OpenRecord{fileName,
                                wholeEnds.isEmpty() ? wholeBefore : size + wholeEnds.back(),
                                size + bytes.size(),
                                opened->identity,
                                std::move(kept)};
        resumed();
        return;
    }

    // Cut the file back to its last whole record, so that a reader never meets half a record
    // and nothing written later is glued onto one.
    qsizetype wholeWritten = 0;
    qint64 keep = wholeBefore;
    for (const qsizetype end : wholeEnds) {
        if (end > done)
            break;
        ++wholeWritten;
        keep = size + end;
    }
    if (file.isOpen())
        file.cutBack(keep);
    else if (kept.isOpen())
        kept.cutBack(keep);
    else // close() reported the failure: the bytes may be in the file anyway
        LogFile::cutBack(fileName, keep, opened->identity);
    m_open.reset();
    m_skipping = endsMidRecord;
    fail(systemCause(fileName, error), inBatch - wholeWritten);
}

void LogWriter::touch(const QString &fileName)
{
    const LogFile::Opened opened = LogFile::openForAppend(fileName);
    if (!opened.file.isOpen()) {
        fail(openCause(fileName, opened), 0);
        return;
    }
    if (!m_failing)
        m_state.clear(); // a new file: an old account of lost records no longer applies
}

void LogWriter::recordCut()
{
    abandonOpenRecord();
    m_skipping = false; // nothing of that record is still to come
}

void LogWriter::abandonOpenRecord()
{
    if (!m_open)
        return;
    // Logging stopped or moved in the middle of a long record: its beginning is taken back,
    // and the rest of it is not written anywhere.
    if (m_open->kept.isOpen())
        m_open->kept.cutBack(m_open->start);
    else
        LogFile::cutBack(m_open->file, m_open->start, m_open->identity);
    m_open.reset();
    m_skipping = true;
}

bool LogWriter::dropOpenRecordIfRotated(const QString &fileName, const LogFile::Identity &identity, qint64 size)
{
    // Another file under the name (the old one renamed or deleted, as log rotation does), or
    // this one cut below what was written of the record (copied and truncated): the record's
    // beginning is not where its rest would go, so the record is lost.
    const bool sameFile = identity == m_open->identity;
    if (sameFile && size >= m_open->end)
        return false;
    abandonOpenRecord();
    fail(sameFile ? QStringLiteral("%1 was cut short while a record was being written").arg(fileName)
                  : QStringLiteral("%1 was moved or deleted while a record was being written").arg(fileName),
         1);
    return true;
}

void LogWriter::fail(const QString &cause, qint64 lost)
{
    if (!m_failing) {
        m_failing = true;
        m_failingSince = QTime::currentTime();
        m_lost = 0;
    }
    m_lost += lost;
    m_cause = cause;
    m_state = m_lost > 0 ? QStringLiteral("Log not written: %1 (%2)").arg(m_cause, records(m_lost))
                         : QStringLiteral("Log not written: %1").arg(m_cause);
}

void LogWriter::forget()
{
    m_failing = false;
    m_lost = 0;
    m_cause.clear();
    m_state.clear();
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
                  .arg(clockText(QTime::currentTime()), records(m_lost), clockText(m_failingSince), m_cause);
}
