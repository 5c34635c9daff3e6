#pragma once

#include "serial/PanelClock.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <deque>
#include <optional>

// One lamp's last hour: the state it was in at each moment, kept as one entry per change, so
// a lamp that keeps its state costs nothing however many records confirm it. Times are
// milliseconds of the monotonic clock (PanelClock::steadyMs()): a step of the wall clock moves
// nothing on the hour; the wall clock only names the times of day.
class LampHistory
{
public:
    // NoLink: the link is closed or waited for, so the lamp cannot say anything.
    enum class State : unsigned char { NoLink, Off, On, Stale };

    static constexpr qint64 HourMs = 60 * 60 * 1000;
    // A lamp that switches with every record of a flood must not grow memory: beyond this many
    // changes the oldest go, and the strip shows nothing before the oldest kept one.
    static constexpr qsizetype MaxChanges = 4096;

    struct Span
    {
        qint64 from;
        qint64 to;
        State state;
        friend bool operator==(const Span &, const Span &) = default;
    };

    // The lamp is in `state` from `atMs` on. A time before the last change counts as that
    // change's time, so the spans never run backwards. True when it is a change.
    bool set(State state, qint64 atMs);

    // The hour before nowMs, oldest first: each span cut at the hour's edge, the last one
    // running to nowMs. Time before the first kept change has no span.
    QList<Span> spans(qint64 nowMs) const;
    // The state at atMs, none before the first kept change or after nowMs.
    std::optional<State> stateAt(qint64 atMs, qint64 nowMs) const;
    qsizetype changes() const { return qsizetype(m_changes.size()); }

    // What a screen reader says of the hour: "1 Alarm: on 02:13:05–02:15:40, twice in the last
    // hour"; "on since 02:13:05" while it lasts, "not on in the last hour" when it never came,
    // and the present state when the lamp cannot show one ("; now no link"). The times of day
    // are the wall clock's as it runs at `now`.
    QString summary(const QString &caption, const PanelClock::Reading &now) const;

    // "on", "off", "stale", "no link (closed or waiting)".
    static QString stateName(State state);

private:
    struct Change
    {
        qint64 at;
        State state;
    };
    std::deque<Change> m_changes;
};
