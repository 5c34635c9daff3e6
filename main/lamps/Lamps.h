#pragma once

#include "LampHistory.h"
#include "LampThrottle.h"
#include "LineFormat.h"
#include "StaleLamps.h"
#include "TShape.h"

#include <QDateTime>
#include <QObject>

#include <array>
#include <optional>

class LampStrips;

// The four status lamps as one: the colours of the last status record, drawn at once or, in a
// flood, once a frame; the stale mark of unanswered polls; each lamp's last hour. The window
// places the lamps and their strips and hands in what happens; it is told only when the stale
// mark comes or goes, for its status bar.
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

    // A status record arrived at `now`: its colours count at once, received() draws them.
    void statusRecord(const LineFormat::StatusFlags &flags, const QDateTime &now);
    // A batch of `readBytes` was read, with `moreWaiting` already held by the system.
    void received(qsizetype readBytes, bool moreWaiting);
    // The poll timer came due at `now`: true when a poll is to go out, which the stale mark then
    // counts (StaleLamps::countDuePoll).
    bool countDuePoll(bool getLogdataTicked, bool linkOpen, const QDateTime &now);
    void pollingStopped();
    // A closed link waits for no answer, so its lamps are not late: they are just old.
    void linkChanged(bool open);

    std::optional<QDateTime> staleSince() const { return m_stale.staleSince(); }

signals:
    void staleChanged();

private:
    void draw(bool onScreenAtOnce);
    void showStale();
    void recordStates();

    std::array<TShape *, Count> m_lamps;
    std::array<LampHistory, Count> m_history;
    LampStrips *m_strips = nullptr;
    StaleLamps m_stale;
    bool m_linkOpen = false;
    LampThrottle m_throttle{[this](bool onScreenAtOnce) { draw(onScreenAtOnce); }};
};
