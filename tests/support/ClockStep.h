#pragma once

// The panel's clocks moved for a test (PanelClock.h), and put back as the system has them when
// the test ends, whatever it moved.

#include "serial/PanelClock.h"

class ClockStep
{
public:
    ClockStep() = default;
    ~ClockStep() { PanelClock::resetToSystem(); }
    ClockStep(const ClockStep &) = delete;
    ClockStep &operator=(const ClockStep &) = delete;

    // The system's clock is set by ms (an NTP step, a time-sync at logon): only the wall clock moves.
    void stepWall(qint64 ms) { PanelClock::stepWall(ms); }
    // Time passes: both clocks move.
    void pass(qint64 ms) { PanelClock::pass(ms); }
};
