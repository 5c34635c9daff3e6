#pragma once

#include <QString>

// A tooltip that shows `text` exactly as it is. Qt renders a tooltip that looks like markup as
// rich text, so a file name such as "<u>run</u>.csv" would show underlined; such a text is
// handed over escaped, spaces and line breaks kept. Every tooltip the panel sets goes through
// here: its texts quote file names, port names and the device's words, which are never markup.
QString plainToolTip(const QString &text);
