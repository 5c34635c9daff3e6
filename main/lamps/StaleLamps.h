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

    // The poll timer came due at `now`. True when a poll is to go out; without the tick or the
    // link nothing is waited for, so nothing is late either.
    bool tick(bool getLogdataTicked, bool linkOpen, const QDateTime &now);
    // A poll goes out at `now`.
    void pollSent(const QDateTime &now);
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
