#pragma once

#include "device/LineFormat.h"
#include "LampHistory.h"
#include "LampThrottle.h"
#include "StaleLamps.h"
#include "TShape.h"

#include <QDateTime>
#include <QObject>

#include <array>
#include <optional>

class LampStrips;

// The four status lamps as one: the colours of the last status record, drawn at once or, in a
// flood, once a frame; the stale mark, of unanswered polls and of a link that went; each lamp's
// last hour. The window places the lamps and their strips and hands in what happens, one call
// per received batch; it is told when the stale mark of unanswered polls comes or goes, for
// its status bar, and when the operator should look (the alarm lit, a polled line gone).
class Lamps : public QObject
{
    Q_OBJECT

public:
    static constexpr int Count = 4;

    // 1 Alarm, 2 Shaker in motion, 3 Ready for operation, 4 Program active, in that order.
    explicit Lamps(const std::array<TShape *, Count> &lamps, QObject *parent = nullptr);

    static QColor onColour(int lamp);
    const LampHistory &history(int lamp) const { return m_history[size_t(lamp)]; }
    // The strips that draw each lamp's history, one per lamp in the same order.
    void drawHistoryIn(LampStrips *strips);

    // Shows what a batch read at `now` says: the colours of its last status record, when one
    // ended in it, count at once and are drawn at once, or in a flood (`readBytes` read, with
    // `moreWaiting` already held by the system) at most once a frame.
    void showBatch(const std::optional<LineFormat::StatusFlags> &record, qsizetype readBytes, bool moreWaiting,
                   const QDateTime &now);
    // The poll timer came due at `now`: true when a poll is to go out, which the stale mark then
    // counts (StaleLamps::countDuePoll).
    bool countDuePoll(bool getLogdataTicked, bool linkOpen, const QDateTime &now);
    void pollingStopped();
    // A closed link waits for no answer, so its lamps are not late: they are old, and say so
    // from `now`, when the link went, until one is open again.
    void linkChanged(bool open, const QDateTime &now);

    std::optional<QDateTime> staleSince() const { return m_stale.staleSince(); }

signals:
    // Unanswered polls marked the lamps, or the mark went.
    void staleChanged();
    // The alarm lamp came on, or a line that was polled went: worth the operator's look even
    // while the window is hidden.
    void attentionNeeded();

private:
    void draw(bool onScreenAtOnce);
    void statusRecord(const LineFormat::StatusFlags &flags, const QDateTime &now);
    void showStale();
    void recordStates();

    std::array<TShape *, Count> m_lamps;
    std::array<LampHistory, Count> m_history;
    LampStrips *m_strips = nullptr;
    StaleLamps m_stale;
    bool m_linkOpen = false;
    // When the link went, while none is open after one was.
    std::optional<QDateTime> m_noLinkSince;
    // A poll went out at the last tick, and polling has not stopped since.
    bool m_polled = false;
    LampThrottle m_throttle{[this](bool onScreenAtOnce) { draw(onScreenAtOnce); }};
};
