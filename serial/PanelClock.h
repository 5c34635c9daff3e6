#pragma once

#include <QDateTime>
#include <QtGlobal>

// The panel's one way to the time. Two clocks, for two uses:
// - the monotonic clock (steadyMs) never steps: durations and the places of what happened on
//   a time line come from it, so an NTP step or a time-sync at logon changes none of them;
// - the wall clock (wallMs, milliseconds since the epoch) is only shown, as the time of day it
//   said when something happened.
//
// The time of day of a wall time is worked out with the zone's offset read once per second of
// wall time (the system checks its zone file on every local-time conversion, which costs a flood
// dearly): a change of zone or of daylight saving shows from the next second on, and both
// happen on whole seconds. GUI thread only.
namespace PanelClock {

// One reading of both clocks.
struct Reading
{
    qint64 steadyMs = 0;
    qint64 wallMs = 0;
};

Reading now();
qint64 steadyMs();
qint64 wallMs();

// The wall time in the local zone (a fixed offset from UTC, which is all its time of day needs).
QDateTime localTime(qint64 wallMs);
QDateTime localNow();
// The local zone's offset from UTC at wallMs, in seconds.
int offsetFromUtc(qint64 wallMs);

// What the wall clock said at steadyMs, by the reading `now`: the time of day as the clock now
// runs, so a moment and "now" keep their distance through a step of the clock.
inline qint64 wallAt(qint64 steadyMs, const Reading &now)
{
    return now.wallMs - (now.steadyMs - steadyMs);
}

// Moved by tests only: the system clock stepped by ms (the monotonic one runs on), or time passed
// (both move).
void stepWall(qint64 ms);
void pass(qint64 ms);
// Both clocks as the system has them again.
void resetToSystem();

} // namespace PanelClock
