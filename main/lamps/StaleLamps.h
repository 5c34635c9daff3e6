#pragma once

#include <QDateTime>

#include <functional>
#include <optional>

// Polls that go unanswered for Cycles poll cycles mark the lamps stale. Without polling nothing
// is ever late, since nobody knows how often the device should speak on its own.
class StaleLamps
{
public:
    static constexpr int Cycles = 3;

    // Called whenever the mark comes or goes.
    std::function<void()> staleChanged;

    // The poll timer came due at `now`: with the tick and the link a poll is to go out (true)
    // and is counted; without either nothing is waited for, so nothing is late either.
    bool countDuePoll(bool getLogdataTicked, bool linkOpen, const QDateTime &now);
    // Counts a poll that goes out at `now` as unanswered; one too many marks the lamps stale.
    void countPoll(const QDateTime &now);
    void statusRecord(const QDateTime &now);
    // Polling stopped or the link closed: nothing is waited for any more.
    void reset();

    bool isStale() const { return m_stale; }
    // The last status record, or the first poll when none has come since the panel started.
    QDateTime since() const { return m_since; }
    // since() while the lamps are stale.
    std::optional<QDateTime> staleSince() const;

private:
    void setStale(bool stale);

    int m_unanswered = 0;
    bool m_stale = false;
    QDateTime m_since;
};
