#include "PanelClock.h"

#include <atomic>
#include <chrono>
#include <limits>

namespace {

// What tests moved the clocks by; 0 in the panel.
std::atomic<qint64> wallShift{0};
std::atomic<qint64> steadyShift{0};

struct ZoneCache
{
    qint64 second = std::numeric_limits<qint64>::min();
    int offset = 0;
};

qint64 floorSeconds(qint64 ms)
{
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

} // namespace

namespace PanelClock {

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + steadyShift.load();
}

qint64 wallMs()
{
    return QDateTime::currentMSecsSinceEpoch() + wallShift.load();
}

Reading now()
{
    return {steadyMs(), wallMs()};
}

int offsetFromUtc(qint64 wallMs)
{
    // One cache for the GUI thread, which alone shows times (a thread_local one would make the
    // program load the dynamic loader's TLS helper by name).
    static ZoneCache cache;
    const qint64 second = floorSeconds(wallMs);
    if (second != cache.second) {
        // The system's own conversion, as every local time the panel showed before: the same zone
        // rules, the same texts.
        cache.offset = QDateTime::fromMSecsSinceEpoch(second * 1000).offsetFromUtc();
        cache.second = second;
    }
    return cache.offset;
}

QDateTime localTime(qint64 wallMs)
{
    return QDateTime::fromMSecsSinceEpoch(wallMs, Qt::OffsetFromUTC, offsetFromUtc(wallMs));
}

QDateTime localNow()
{
    return localTime(wallMs());
}

void stepWall(qint64 ms)
{
    wallShift += ms;
}

void pass(qint64 ms)
{
    wallShift += ms;
    steadyShift += ms;
}

void resetToSystem()
{
    wallShift = 0;
    steadyShift = 0;
}

} // namespace PanelClock
