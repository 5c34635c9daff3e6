/*
 * Decides what goes on the line and when, with no descriptor or system clock of its own. Answers,
 * timed records and the flood meet in one queue of chunks, m_tx, which send() empties through the
 * caller's write function. Between calls of serve() the caller reports clients and input, so new
 * texts wait until the next call. Each call checks the hang-up first, then moves due answers, adds
 * a timed record and refills the flood before writing. The caller then sleeps until there is room
 * or msToNextEvent() has passed.
 */
#include "SimServer.h"

#include <QList>

#include <algorithm>

namespace {

// Shown in the verbose log without its line ending; other control characters as \xNN.
QString printable(QByteArrayView text)
{
    QString out;
    for (char c : text) {
        if (c == '\r' || c == '\n')
            continue;
        // The casts matter where char is signed: byte 0xE9 prints as \xe9 instead of as a
        // sign-extended number.
        if (uchar(c) < 32 || uchar(c) >= 127)
            out += QStringLiteral("\\x%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(c);
    }
    return out;
}

} // namespace

SimServer::SimServer(const Settings &settings, ShakerModel::Clock clock, Log log)
    : m_settings(settings), m_clock(std::move(clock)), m_log(std::move(log)), m_model(m_clock)
{
    m_startedMs = m_clock();
    m_nextRecordMs = m_startedMs + m_settings.everyMs;
}

void SimServer::note(const QString &text) const
{
    if (m_log)
        m_log(text);
}

void SimServer::setClients(int clients)
{
    if (clients == m_clients)
        return;
    m_clients = clients;
    if (clients == 0) {
        // All three describe one queue: a stale offset would cut off the start of the next
        // client's first chunk, a stale count could make sendUnasked() drop records.
        m_tx.clear();
        m_txOffset = 0;
        m_queuedBytes = 0;
    }
}

void SimServer::received(QByteArrayView bytes)
{
    QList<LineAssembler::Line> lines;
    m_input.feed(bytes, lines);
    for (const LineAssembler::Line &line : lines)
        answer(line);
}

SimServer::Next SimServer::serve(const Write &write)
{
    const qint64 now = m_clock();
    if (m_settings.hangupAfterMs > 0 && now - m_startedMs >= m_settings.hangupAfterMs)
        return Next::HangUp;
    releaseDueAnswers(now);
    if (m_settings.everyMs > 0 && now >= m_nextRecordMs) {
        // With everyMs 1000 and a record due at 5000, a call at 5003 sets the next one to 6000, so
        // lateness does not add up; a call at 9500 sets 9501.
        sendUnasked(m_model.statusRecord());
        // A stall (the machine suspended) costs records, not a burst of them.
        m_nextRecordMs = std::max(m_nextRecordMs + m_settings.everyMs, now + 1);
    }
    // Until the line is full or the flood is out: only then is there anything to wait for.
    do {
        refillFlood();
        if (!send(write))
            return Next::LineFailed;
    } while (m_tx.empty() && floodWantsMore());
    return floodFinished() ? Next::FloodDone : Next::Serve;
}

void SimServer::answer(const LineAssembler::Line &line)
{
    const QByteArray text = line.overlong ? ShakerModel::overlongLineAnswer() : m_model.handleLine(line.text);
    if (m_log) {
        note(QStringLiteral("<- ") + (line.overlong ? QStringLiteral("(overlong line)") : printable(line.text)));
        for (const QByteArray &answerLine : text.split('\n')) {
            if (!answerLine.isEmpty())
                note(QStringLiteral("-> ") + printable(answerLine));
        }
    }
    if (!text.isEmpty()) {
        if (m_settings.delayMs > 0)
            m_delayed.push_back({m_clock() + m_settings.delayMs, text});
        else
            queueText(text);
    }
    if (m_settings.floodCount > 0 && !m_floodStarted) {
        m_floodStarted = true;
        note(QStringLiteral("flood of %1 records begins").arg(m_settings.floodCount));
    }
}

// A real device sends its records whether anyone listens or not; what nobody can read is lost
// on the wire, not kept for whoever opens the port later.
void SimServer::sendUnasked(const QByteArray &record)
{
    if (m_clients == 0) {
        note(QStringLiteral("-- nobody has the port open, dropped: ") + printable(record));
    } else if (m_queuedBytes >= SpontaneousBacklogBytes) {
        note(QStringLiteral("-- the client is not reading, dropped: ") + printable(record));
    } else {
        // Logged before the line has taken it; drainSimulator() in the soak driver allows for a
        // record announced but not yet written.
        note(QStringLiteral("-> ") + printable(record));
        queueText(record);
    }
}

void SimServer::releaseDueAnswers(qint64 now)
{
    // The delay is the same for each answer, so on a clock that never runs back the front is due
    // first and the search can stop there.
    while (!m_delayed.empty() && m_delayed.front().dueMs <= now) {
        queueText(m_delayed.front().text);
        m_delayed.pop_front();
    }
}

void SimServer::queueText(const QByteArray &text)
{
    const qsizetype size = m_settings.chunkBytes > 0 ? qsizetype(m_settings.chunkBytes) : text.size();
    // A chunkBytes of 4 cuts 10 bytes into 4, 4 and 2, with a pause after the first two. An empty
    // text queues nothing.
    for (qsizetype from = 0; from < text.size(); from += size) {
        const qsizetype take = std::min(size, text.size() - from);
        m_tx.push_back({text.sliced(from, take), from + take < text.size()});
    }
    m_queuedBytes += text.size();
}

// Behind any delayed answer, so the flood never overtakes the answer that started it.
bool SimServer::floodWantsMore() const
{
    return m_floodStarted && m_floodSent < m_settings.floodCount && m_delayed.empty()
           && m_queuedBytes < FloodAheadBytes;
}

void SimServer::refillFlood()
{
    while (floodWantsMore()) {
        queueText(m_model.statusRecord());
        ++m_floodSent;
    }
}

bool SimServer::floodFinished() const
{
    return m_settings.exitAfterFlood && m_floodSent == m_settings.floodCount && m_tx.empty() && m_delayed.empty();
}

bool SimServer::wantsToWrite() const
{
    return wantsToWrite(m_clock());
}

bool SimServer::wantsToWrite(qint64 now) const
{
    return !m_tx.empty() && now >= m_pauseUntilMs;
}

bool SimServer::send(const Write &write)
{
    // Read once per call, so a pause set below is tested against the same moment: a chunkPauseMs
    // of 20 ends the loop after one piece, 0 lets it go on.
    const qint64 now = m_clock();
    while (wantsToWrite(now)) {
        Chunk &chunk = m_tx.front();
        const qsizetype n = write(QByteArrayView(chunk.bytes).sliced(m_txOffset));
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        m_txOffset += n;
        m_queuedBytes -= n;
        if (m_txOffset == chunk.bytes.size()) {
            if (chunk.pauseAfter)
                m_pauseUntilMs = now + m_settings.chunkPauseMs;
            m_tx.pop_front();
            m_txOffset = 0;
        }
    }
    return true;
}

int SimServer::msToNextEvent() const
{
    const qint64 now = m_clock();
    qint64 until = -1;
    const auto wakeAt = [&](qint64 ms) { until = until < 0 ? ms : std::min(until, ms); };
    if (!m_delayed.empty())
        wakeAt(m_delayed.front().dueMs);
    if (!m_tx.empty() && now < m_pauseUntilMs)
        wakeAt(m_pauseUntilMs);
    if (m_settings.everyMs > 0)
        wakeAt(m_nextRecordMs);
    if (m_settings.hangupAfterMs > 0)
        wakeAt(m_startedMs + m_settings.hangupAfterMs);
    // An overdue event gives 0, and the cap keeps the value within int: an event 90 s away gives
    // 60000, then 30000 a minute later.
    return until < 0 ? -1 : int(std::clamp<qint64>(until - now, 0, 60'000));
}
