#pragma once

#include "StaleLamps.h"

#include <QDateTime>

#include <functional>
#include <optional>

// Polling for log data, and what the answers say about the lamps: a poll goes out on each tick
// of the poll timer while "Get Logdata" is ticked and the link is open; polls that stay
// unanswered mark the lamps stale (StaleLamps). Plain code: the window sends the poll and shows
// the mark.
class Polling
{
public:
    // Called whenever the stale mark comes or goes.
    std::function<void()> staleChanged;

    // The poll timer came due at `now`. True when a poll is to go out; without the tick or the
    // link nothing is waited for, so nothing is late either.
    bool tick(bool getLogdataTicked, bool linkOpen, const QDateTime &now);
    // A status record arrived at `now`.
    void statusRecord(const QDateTime &now);
    // Polling stopped, or the link closed: nothing is waited for any more.
    void stop();

    // While the lamps are stale: the last status record, or the first poll when none has come
    // since the panel started.
    std::optional<QDateTime> staleSince() const;

private:
    void changed(bool staleChanged);

    StaleLamps m_staleLamps;
};
