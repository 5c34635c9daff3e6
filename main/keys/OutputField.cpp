/*
 * Sorts the output field's key presses: plain Up and Down go to the history, other navigating keys
 * pass, and the first character of what remains goes to the handler, whose answer decides whether
 * the field gets the key.
 */
#include "OutputField.h"

#include "CommandHistory.h"
#include "Keys.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <utility>

void OutputFieldKeys::install(QLineEdit *field, CommandHistory *history, KeyPress keyPress)
{
    new OutputFieldKeys(field, history, std::move(keyPress));
}

OutputFieldKeys::OutputFieldKeys(QLineEdit *field, CommandHistory *history, KeyPress keyPress)
    : ControlFilter(field), m_field(field), m_history(history), m_keyPress(std::move(keyPress))
{
}

bool OutputFieldKeys::filter(QEvent *event)
{
    return event->type() == QEvent::KeyPress && keyPress(static_cast<QKeyEvent *>(event));
}

bool OutputFieldKeys::keyPress(const QKeyEvent *event)
{
    if (isUpOrDown(event)) {
        recall(event->key() == Qt::Key_Up);
        return true;
    }
    if (navigates(event))
        return false;
    const QString typed = event->text();
    if (typed.isEmpty() || typed.front().unicode() == 0x7F)
        return false;
    QChar key = typed.front();
    // Character 13 is the carriage return that Enter brings; its repeats are taken before the
    // handler could act on them again.
    if (event->isAutoRepeat() && key.unicode() == 13)
        return true;
    m_keyPress(key);
    // The handler changed a copy: null takes the key, while any other replacement leaves the
    // event's own text for the field.
    return key.isNull();
}

void OutputFieldKeys::recall(bool older)
{
    const QString shown = m_field->text();
    const auto recalled = older ? m_history->older(shown) : m_history->newer(shown);
    if (recalled && *recalled != shown) {
        // As an edit of the field, so Ctrl+Z brings back what it held.
        m_field->selectAll();
        m_field->insert(*recalled);
    }
}
