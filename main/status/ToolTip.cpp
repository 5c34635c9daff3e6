#include "ToolTip.h"

#include <QTextDocument>

QString plainToolTip(const QString &text)
{
    // Left as it is when Qt shows it as plain text anyway, which is what a tooltip reader
    // expects to get back in the common case.
    if (!Qt::mightBeRichText(text))
        return text;
    // Pre-formatted: runs of spaces kept, and no line broken where the text has none.
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}
