/*
 * Stateless tests of a key event: three go by its key code, the last by the first character of its
 * text.
 */
#include "Keys.h"

#include <QKeyEvent>

bool navigates(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

bool isEnter(const QKeyEvent *event)
{
    // Keypad keys carry KeypadModifier, so that bit is masked out first; any other modifier still
    // set fails the test.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
           && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isUpOrDown(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
           && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool typesText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    // Format characters such as U+200D are not printable to isPrint(), and coming before the Ctrl
    // test they count as text even with Ctrl held.
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    // A character beyond U+FFFF arrives as two QChars, U+1F600 as D83D and DE00, so the pair is
    // tested together.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse
           || (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}
