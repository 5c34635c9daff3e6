#include "StaleLamps.h"

#include <utility>

bool StaleLamps::pollDue(const QDateTime &now)
{
    if (!m_since.isValid())
        m_since = now;
    // The poll now due is the fourth in a row without an answer: three whole cycles have
    // passed since the first of them went out.
    const bool becameStale = !m_stale && m_unanswered >= Cycles;
    m_stale = m_stale || becameStale;
    ++m_unanswered;
    return becameStale;
}

bool StaleLamps::statusRecord(const QDateTime &now)
{
    m_since = now;
    m_unanswered = 0;
    return std::exchange(m_stale, false);
}

bool StaleLamps::reset()
{
    m_unanswered = 0;
    return std::exchange(m_stale, false);
}
