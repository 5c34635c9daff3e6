/*
 * Sorts each received batch into drawing now or in a later frame, and draws through the callback;
 * every draw restarts the clock the next batch is measured against.
 */
#include "LampThrottle.h"

#include <utility>

bool LampThrottle::isFlood(qsizetype readBytes, bool moreWaiting)
{
    return readBytes >= FloodReadBytes || moreWaiting;
}

LampThrottle::Step LampThrottle::step(bool flood, qint64 sinceDrawnMs, bool frameSet)
{
    if (!flood)
        return {Draw::OnScreenAtOnce};
    // Drawn 5 ms ago, a flood batch waits the remaining 11 ms; at 16 ms or more it is drawn now.
    if (sinceDrawnMs < 0 || sinceDrawnMs >= FrameMs)
        return {Draw::AtOnce};
    if (frameSet)
        return {Draw::FrameSet};
    return {Draw::InFrame, int(FrameMs - sinceDrawnMs)};
}

LampThrottle::LampThrottle(std::function<void(bool onScreenAtOnce)> draw) : m_draw(std::move(draw))
{
    m_frame.setSingleShot(true);
    QObject::connect(&m_frame, &QTimer::timeout, &m_frame, [this] { drawNow(false); });
}

void LampThrottle::received(qsizetype readBytes, bool moreWaiting)
{
    const Step next = step(isFlood(readBytes, moreWaiting), m_drawn.isValid() ? m_drawn.elapsed() : -1,
                           m_frame.isActive());
    switch (next.draw) {
    case Draw::OnScreenAtOnce:
    case Draw::AtOnce:
        drawNow(next.draw == Draw::OnScreenAtOnce);
        break;
    case Draw::InFrame:
        m_frame.start(next.inMs);
        break;
    case Draw::FrameSet:
        break;
    }
}

void LampThrottle::drawNow(bool onScreenAtOnce)
{
    // A draw now also covers the frame still set, which would otherwise paint again too soon.
    m_frame.stop();
    m_draw(onScreenAtOnce);
    m_drawn.start();
}
