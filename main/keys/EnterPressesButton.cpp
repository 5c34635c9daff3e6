/*
 * Turns a plain Enter press on the watched button into a click and reports it as taken, repeats
 * included, so that a held Enter clicks once.
 */
#include "EnterPressesButton.h"

#include "Keys.h"

#include <QAbstractButton>
#include <QKeyEvent>

void EnterPressesButton::install(QAbstractButton *button)
{
    new EnterPressesButton(button);
}

EnterPressesButton::EnterPressesButton(QAbstractButton *button) : ControlFilter(button), m_button(button) {}

bool EnterPressesButton::filter(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!isEnter(key))
        return false;
    if (!key->isAutoRepeat())
        m_button->click();
    return true;
}
