// The window manager owns the window menu here; the package manager tells the version.

#include "WindowMenu.h"

void addAboutToWindowMenu(QWidget &)
{
}
