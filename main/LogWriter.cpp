#include "LogWriter.h"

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
    return {std::move(fd), qint64(st.st_size), {}};
}

// Cuts the file by that name back to `size` bytes when it holds more; used where no descriptor
// of it is at hand (or the one there is may not be trusted any more).
void cutBack(const QString &fileName, qint64 size)
{
    const Opened opened = openLog(fileName);
    if (opened.fd.valid() && opened.size > size)
        (void)::ftruncate(opened.fd.get(), size);
}

QString records(qint64 n)
{
    return n == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(n);
}

QString clock(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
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

    Opened opened = openLog(fileName);
    if (!opened.fd.valid()) {
        m_open.reset();
        m_skipping = endsMidRecord;
        fail(opened.cause, inBatch);
        return;
    }
    UniqueFd &fd = opened.fd;
    // Where the file ends with a whole record: before a long record begun in an earlier batch,
    // otherwise where this batch begins.
    const qint64 wholeBefore = m_open ? std::min(m_open->start, opened.size) : opened.size;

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
    if (!error && fd.close() < 0 && errno != EINTR)
        error = errno;

    if (!error) {
        m_open.reset();
        if (endsOpen)
            m_open = OpenRecord{fileName, wholeEnds.isEmpty() ? wholeBefore : opened.size + wholeEnds.back()};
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
        keep = opened.size + end;
    }
    if (fd.valid()) {
        struct stat st;
        if (::fstat(fd.get(), &st) == 0 && st.st_size > keep)
            (void)::ftruncate(fd.get(), keep);
    } else {
        // close() reported the failure: the bytes may be in the file anyway; cut by name.
        cutBack(fileName, keep);
    }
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
    cutBack(m_open->file, m_open->start);
    m_open.reset();
    m_skipping = true;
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
                  .arg(clock(QTime::currentTime()), records(m_lost), clock(m_failingSince), m_cause);
}
