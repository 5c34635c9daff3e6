#include "StaleLamps.h"

bool StaleLamps::countDuePoll(bool getLogdataTicked, bool linkOpen, const QDateTime &now)
{
    if (!(getLogdataTicked && linkOpen)) {
        reset();
        return false;
    }
    countPoll(now);
    return true;
}

void StaleLamps::countPoll(const QDateTime &now)
{
    if (!m_since.isValid())
        m_since = now;
    // The poll now due is the fourth in a row without an answer: three whole cycles have
    // passed since the first of them went out.
    const bool late = m_unanswered >= Cycles;
    ++m_unanswered;
    if (late)
        setStale(true);
}

void StaleLamps::statusRecord(const QDateTime &now)
{
    m_since = now;
    m_unanswered = 0;
    setStale(false);
}

void StaleLamps::reset()
{
    m_unanswered = 0;
    setStale(false);
}

std::optional<QDateTime> StaleLamps::staleSince() const
{
    if (!m_stale)
        return std::nullopt;
    return m_since;
}

void StaleLamps::setStale(bool stale)
{
    if (stale == m_stale)
        return;
    m_stale = stale;
    if (staleChanged)
        staleChanged();
}
