#pragma once

#include <QDateTime>

// Tells when the lamps no longer show the device's present state: polls keep going out and no
// status record has come back for Cycles poll cycles. Without polling nothing is ever late,
// since nobody knows how often the device should speak on its own.
class StaleLamps
{
public:
    static constexpr int Cycles = 3;

    // A poll goes out at `now`. True when the lamps have just become stale.
    bool pollDue(const QDateTime &now);
    // A status record arrived at `now`. True when the lamps were stale until now.
    bool statusRecord(const QDateTime &now);
    // Polling stopped or the link closed: nothing is waited for any more. True when the lamps
    // were stale until now.
    bool reset();

    bool isStale() const { return m_stale; }
    // The last status record, or the first poll when none has come since the panel started.
    QDateTime since() const { return m_since; }

private:
    int m_unanswered = 0;
    bool m_stale = false;
    QDateTime m_since;
};
