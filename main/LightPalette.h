#pragma once

#include <QPalette>

class QWidget;

// The window's own colours: dark text on a white window, light fields and buttons. Set on the
// window so it looks the same on every desktop; the desktop's colour scheme (a dark one, say)
// would otherwise give captions near-white text on the window's white.
QPalette lightPalette();

// Gives `window` lightPalette() and has it and every widget in it drawn by Qt's Fusion style,
// whatever style the desktop asks for (QT_STYLE_OVERRIDE, -style).
//
// A palette is only as good as the style that paints from it. Adwaita and its dark and
// high-contrast variants paint buttons, lists, check boxes and frames from colour tables of
// their own and take only the texts from the palette: under Adwaita-Dark, Send came out as the
// palette's black on the style's dark grey, and under Adwaita the fields' outlines fade into
// the white window. Fusion paints everything from the palette. Its outlines are the palette's
// Window colour darkened, which on a white window is too faint to see a control by, so the
// controls get a Window colour of their own that Fusion darkens to a visible outline.
//
// Call it once the window's widgets are made. Windows the panel opens later (the file dialog,
// message boxes, context menus) keep the desktop's style and colours, which match each other.
void applyLightLook(QWidget *window);
