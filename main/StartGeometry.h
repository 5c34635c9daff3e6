#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window opens on a screen whose free area (without panels and docks) is `available`,
// with `frame` round it (title bar and borders): centred in that area at the size it wants where
// the area holds it with its frame, else as large as the area holds, never below `minimum`.
// When even the minimum does not fit, the frame's top left corner stays in the area, so the
// title bar can always be reached. Returns the geometry inside the frame.
QRect startGeometry(const QSize &wanted, const QSize &minimum, const QMargins &frame, const QRect &available);

// Shows a top-level window at its start geometry on its screen; its size at the call is the
// size it wants.
void showOnScreen(QWidget &window);
