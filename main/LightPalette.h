#pragma once

#include <QPalette>

// The window's own colours: dark text on a white window, light fields and buttons. Set on the
// window so it looks the same on every desktop; the desktop's colour scheme (a dark one, say)
// would otherwise give captions near-white text on the window's white.
QPalette lightPalette();
