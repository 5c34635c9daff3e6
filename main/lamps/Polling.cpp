/*
 * Feeds poll ticks and status records to the stale count and passes changes of the mark on to the
 * callback.
 */
#include "Polling.h"

bool Polling::tick(bool getLogdataTicked, bool linkOpen, const QDateTime &now)
{
    if (!(getLogdataTicked && linkOpen)) {
        stop();
        return false;
    }
    changed(m_staleLamps.pollDue(now));
    return true;
}

void Polling::statusRecord(const QDateTime &now)
{
    changed(m_staleLamps.statusRecord(now));
}

void Polling::stop()
{
    changed(m_staleLamps.reset());
}

std::optional<QDateTime> Polling::staleSince() const
{
    // since() keeps its time after a reset, so the mark decides whether it is handed out.
    if (!m_staleLamps.isStale())
        return std::nullopt;
    return m_staleLamps.since();
}

void Polling::changed(bool staleChanged)
{
    if (staleChanged && this->staleChanged)
        this->staleChanged();
}
