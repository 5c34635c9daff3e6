// A name without a folder stays where the panel was started, as a shell user expects.

#include "TSaveDialog.h"

QString TSaveDialog::folderForUnnamed()
{
    return QString();
}

bool TSaveDialog::systemDialog()
{
    // Qt's own dialog: the same on every desktop, and without a portal's sandbox in between.
    return false;
}
