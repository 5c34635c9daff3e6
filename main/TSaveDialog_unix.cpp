// A name without a folder stays where the panel was started, as a shell user expects.

#include "TSaveDialog.h"

QString TSaveDialog::folderForUnnamed()
{
    return QString();
}
