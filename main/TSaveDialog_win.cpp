// The save dialog as Windows operators know it: the system's own, and a name without a folder
// offered in the user's Documents (the Start-menu entry starts the panel in its program folder,
// where a standard user may not write).

#include "TSaveDialog.h"

#include <QDir>
#include <QStandardPaths>

QString TSaveDialog::folderForUnnamed()
{
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

bool TSaveDialog::systemDialog()
{
    // Windows' own: Quick access, OneDrive and network places, and the history Windows keeps
    // for every program, where operators expect them.
    return true;
}
