#pragma once

class QWidget;

// Adds "About Quarvel-Control" to the window's own menu (behind its icon; Alt+Space), which
// shows the program's version and where the third-party notices are: what Windows operators
// and administrators look for to tell which version runs. Only on Windows: elsewhere the
// window manager owns that menu, and the package manager tells the version.
void addAboutToWindowMenu(QWidget &window);
