#include "KeyRepeatGuard.h"

#include "KeyRepeats.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

void KeyRepeatGuard::install()
{
    // The guard goes by the repeat mark, which the window system does not always set.
    KeyRepeats::install();
    if (!qApp || qApp->findChild<KeyRepeatGuard *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new KeyRepeatGuard(qApp));
}

bool KeyRepeatGuard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    // Key events pass the platform's window first and then each widget on their way; the widgets
    // are where they act.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    QWidget *window = widget->window();

    if (!key->isAutoRepeat()) {
        if (type == QEvent::KeyRelease) {
            const auto pressed = m_pressedIn.constFind(key->key());
            if (pressed == m_pressedIn.cend())
                return false; // pressed before the panel saw it, or a key it does not track
            const bool sameWindow = pressed.value() == window;
            m_pressedIn.erase(pressed);
            return !sameWindow;
        }
        // The shortcut check comes first, so a press that acts as a shortcut is noted as well.
        m_pressedIn.insert(key->key(), window);
        return false;
    }
    if (m_pressedIn.value(key->key()) == window)
        return false;
    // Taken here, so that no shortcut of the new window fires on it either.
    event->accept();
    return true;
}
