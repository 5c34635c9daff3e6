#include "Attention.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformwindow.h>

Attention::Attention(QWidget &window)
    : QObject(&window)
    , m_window(window)
{
    window.installEventFilter(this);
}

void Attention::ask()
{
    // A minimised window is seen by nobody. Some window managers (openbox) minimise it without
    // taking the focus from it, and Qt, which asks for no window it takes for the active one,
    // would ask nothing: the mark is set on the window itself then.
    if (m_window.isMinimized())
        setAsked(true);
    else
        QApplication::alert(&m_window);
}

bool Attention::eventFilter(QObject *watched, QEvent *event)
{
    // Qt takes the mark away when the focus comes to the window. Restored from minimised where
    // it never lost the focus, it is not told so and would keep the mark, and take every later
    // ask for one already shown.
    if (watched == &m_window && event->type() == QEvent::WindowStateChange && m_window.isActiveWindow()
        && !m_window.isMinimized())
        setAsked(false);
    return QObject::eventFilter(watched, event);
}

void Attention::setAsked(bool asked)
{
    QWindow *window = m_window.windowHandle();
    if (QPlatformWindow *platform = window ? window->handle() : nullptr)
        platform->setAlertState(asked);
}
