#include "LogWriter.h"

#include "ClockText.h"
#include "UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void ignoreFileSignals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString notRegular(const QString &fileName)
{
    return QStringLiteral("%1 is not a regular file").arg(fileName);
}

struct Opened
{
    UniqueFd fd;
    qint64 size = 0;
    QString cause; // why it could not be used, when fd is not valid
    quint64 device = 0;
    quint64 inode = 0;
};

// Opens a log file for appending, creating it when missing. O_NONBLOCK keeps a FIFO without a
// reader (or with one that stopped reading) from holding the window; a regular file ignores
// the flag, so it is written as it always was.
Opened openLog(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    UniqueFd fd;
    do {
        fd.reset(::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644));
    } while (!fd.valid() && errno == EINTR);
    if (!fd.valid()) {
        const int error = errno;
        // A FIFO without a reader fails with ENXIO and a folder with EISDIR: say what it is.
        struct stat st;
        if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return {UniqueFd(), 0, notRegular(fileName)};
        return {UniqueFd(), 0, QStringLiteral("%1: %2").arg(fileName, systemReason(error))};
    }
    struct stat st;
    if (::fstat(fd.get(), &st) < 0)
        return {UniqueFd(), 0, QStringLiteral("%1: %2").arg(fileName, systemReason(errno))};
    if (!S_ISREG(st.st_mode))
        return {UniqueFd(), 0, notRegular(fileName)};
    return {std::move(fd), qint64(st.st_size), {}, quint64(st.st_dev), quint64(st.st_ino)};
}

qint64 sizeOf(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
}

// Cuts the file behind fd back to `size` bytes when it holds more.
void cutBack(int fd, qint64 size)
{
    if (sizeOf(fd) > size)
        (void)::ftruncate(fd, size);
}

// Cuts the file by that name back to `size` bytes when it holds more and is still the file
// that was written (device and inode); used where no descriptor of it is at hand.
void cutBack(const QString &fileName, qint64 size, quint64 device, quint64 inode)
{
    // Not created when it is gone: there is nothing to take back then.
    const UniqueFd fd(::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st;
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 && quint64(st.st_dev) == device && quint64(st.st_ino) == inode)
        cutBack(fd.get(), size);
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
    std::optional<Opened> opened;
    if (m_open) {
        opened = openLog(fileName);
        if (opened->fd.valid() && dropOpenRecordIfRotated(fileName, opened->device, opened->inode, opened->size))
            opened->size = sizeOf(opened->fd.get()); // the record's beginning may have been cut off it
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
        opened = openLog(fileName);
    if (!opened->fd.valid()) {
        abandonOpenRecord();
        m_skipping = endsMidRecord;
        fail(opened->cause, inBatch);
        return;
    }
    UniqueFd &fd = opened->fd;
    const qint64 size = opened->size;
    // Where the file ends with a whole record: before a long record begun in an earlier batch,
    // otherwise where this batch begins.
    const qint64 wholeBefore = m_open ? std::min(m_open->start, size) : size;

    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
    }
    // Kept while a record stays open in the file, so that its beginning can be taken back even
    // after the file was renamed or deleted. Taken before close(), which may still report that
    // the bytes did not get out (on a network file system).
    UniqueFd kept;
    if (!error && endsOpen) {
        if (m_open && m_open->fd.valid())
            kept = std::move(m_open->fd); // the same file: it was checked above
        else
            kept.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    }
    if (!error && fd.close() < 0 && errno != EINTR)
        error = errno;

    if (!error) {
        m_open.reset();
        if (endsOpen)
            m_open = OpenRecord{fileName,
                                wholeEnds.isEmpty() ? wholeBefore : size + wholeEnds.back(),
                                size + bytes.size(),
                                opened->device,
                                opened->inode,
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
    if (fd.valid())
        cutBack(fd.get(), keep);
    else if (kept.valid())
        cutBack(kept.get(), keep);
    else // close() reported the failure: the bytes may be in the file anyway
        cutBack(fileName, keep, opened->device, opened->inode);
    m_open.reset();
    m_skipping = endsMidRecord;
    fail(QStringLiteral("%1: %2").arg(fileName, systemReason(error)), inBatch - wholeWritten);
}

void LogWriter::touch(const QString &fileName)
{
    const Opened opened = openLog(fileName);
    if (!opened.fd.valid()) {
        fail(opened.cause, 0);
        return;
    }
    if (!m_failing)
        m_state.clear(); // a new file: an old account of lost records no longer applies
}

void LogWriter::abandonOpenRecord()
{
    if (!m_open)
        return;
    // Logging stopped or moved in the middle of a long record: its beginning is taken back,
    // and the rest of it is not written anywhere.
    if (m_open->fd.valid())
        cutBack(m_open->fd.get(), m_open->start);
    else
        cutBack(m_open->file, m_open->start, m_open->device, m_open->inode);
    m_open.reset();
    m_skipping = true;
}

bool LogWriter::dropOpenRecordIfRotated(const QString &fileName, quint64 device, quint64 inode, qint64 size)
{
    // Another file under the name (the old one renamed or deleted, as log rotation does), or
    // this one cut below what was written of the record (copied and truncated): the record's
    // beginning is not where its rest would go, so the record is lost.
    const bool sameFile = device == m_open->device && inode == m_open->inode;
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
