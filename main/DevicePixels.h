#pragma once

#include <QRect>

class QColor;
class QPainter;

// Frames drawn on whole device pixels. At a fractional scale (125 %, 150 %) a widget's edges fall
// between device pixels, and a one-pixel line drawn in the widget's own coordinates lands half on
// a pixel the widget does not own, or on two half-covered ones: one side of a frame goes missing
// and another doubles, and at 200 % the top line is cut to half the bottom one. Drawn in device
// pixels, a frame takes the outermost pixels the widget owns, as thick on every side.
namespace DevicePixels {

struct Area
{
    QRect pixels;  // in device pixels
    int lineWidth; // a line one pixel thick in the design, in device pixels: the scale's whole part
};

// The device pixels `logical` (in the painter's coordinates) covers on the screen, rounded as Qt
// rounds a widget's place and size there. From here on `painter` draws in device pixels.
Area take(QPainter &painter, const QRect &logical);
// A frame of lineWidth pixels along the inside of the area, on the painter take() set up.
void drawFrame(QPainter &painter, const Area &area, const QColor &colour);

} // namespace DevicePixels
