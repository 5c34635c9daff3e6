// The Start-menu entry starts the panel in its program folder, where a standard user may not
// write: a name without a folder is offered in the user's Documents instead, as Windows
// programs do.

#include "TSaveDialog.h"

#include <QDir>
#include <QStandardPaths>

QString TSaveDialog::folderForUnnamed()
{
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}
