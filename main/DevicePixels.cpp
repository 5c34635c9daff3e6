#include "DevicePixels.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace DevicePixels {

Area take(QPainter &painter, const QRect &logical)
{
    const QTransform toDevice = painter.deviceTransform();
    const QRectF mapped = toDevice.mapRect(QRectF(logical));
    // Qt places a widget on the screen by rounding its corner and its size each, so its far edge
    // can come out a pixel short of where it falls; the frame stays on the pixels it owns.
    const int left = qRound(mapped.left());
    const int top = qRound(mapped.top());
    const int right = std::min(qRound(mapped.right()), left + qRound(mapped.width()));
    const int bottom = std::min(qRound(mapped.bottom()), top + qRound(mapped.height()));
    painter.setWorldTransform(toDevice.inverted() * painter.worldTransform());
    return {QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)),
            std::max(1, int(std::floor(toDevice.m22() + 1e-6)))};
}

void drawFrame(QPainter &painter, const Area &area, const QColor &colour)
{
    const QRect &r = area.pixels;
    const int w = area.lineWidth;
    painter.fillRect(QRect(r.left(), r.top(), r.width(), w), colour);
    painter.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), colour);
    painter.fillRect(QRect(r.left(), r.top(), w, r.height()), colour);
    painter.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), colour);
}

} // namespace DevicePixels
