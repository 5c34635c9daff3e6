/*
 * Makes Enter click a button: install() attaches a filter that the button owns, and eventFilter()
 * takes the key presses isEnter() accepts.
 */
#include "EnterPressesButton.h"

#include "ErrorReport.h"
#include "Keys.h"

#include <QAbstractButton>
#include <QKeyEvent>

void EnterPressesButton::install(QAbstractButton *button)
{
    new EnterPressesButton(button);
}

EnterPressesButton::EnterPressesButton(QAbstractButton *button) : QObject(button), m_button(button)
{
    button->installEventFilter(this);
}

bool EnterPressesButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_button || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!isEnter(key))
        return false;
    // Holding the key down clicks once; the repeats are still taken, so they reach nothing else.
    if (!key->isAutoRepeat())
        runGuarded([this] { m_button->click(); });
    return true;
}
