#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// When the lamps are drawn after a received batch has set their colours. An idle line or a poll
// answer is drawn at once, on the screen before the log and the receive area get their turn.
// In a flood, drawing per read would put thousands of frames a second on the screen that nobody
// can see; the colours themselves are already right, and the last one is drawn at the latest
// one frame later.
class LampThrottle
{
public:
    // One frame of the screen, in ms: the lamps are drawn at most this often during a flood.
    static constexpr int FrameMs = 16;
    // A read at least this long means the sender is ahead of us. (A serial line at the shaker's
    // speed delivers a few bytes per read; a read of a pseudo-terminal returns at most 4 KiB.)
    static constexpr int FloodReadBytes = 1024;

    // A read of `readBytes` with `moreWaiting` already held by the system.
    static bool isFlood(qsizetype readBytes, bool moreWaiting);

    enum class Draw {
        OnScreenAtOnce, // painted before the handler goes on
        AtOnce,         // asked for now, painted in the next pass of the event loop
        InFrame,        // a frame is set for later
        FrameSet,       // the frame set before will draw it
    };
    struct Step
    {
        Draw draw;
        int inMs = 0; // InFrame: when
        friend bool operator==(const Step &, const Step &) = default;
    };
    // The decision for one batch: `sinceDrawnMs` is the time since the lamps were last drawn
    // (negative: never), `frameSet` whether a frame is already set for later.
    static Step step(bool flood, qint64 sinceDrawnMs, bool frameSet);

    // draw paints the lamps whose colours changed; onScreenAtOnce: before it returns.
    explicit LampThrottle(std::function<void(bool onScreenAtOnce)> draw);

    // A batch of `readBytes` was read and the lamps' colours are set from it.
    void received(qsizetype readBytes, bool moreWaiting);

private:
    void drawNow(bool onScreenAtOnce);

    std::function<void(bool)> m_draw;
    QTimer m_frame;
    QElapsedTimer m_drawn;
};
