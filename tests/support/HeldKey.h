#pragma once

// Holds a key down as a keyboard does: one press, then auto-repeats at the keyboard's rate,
// then the release. How a repeat arrives is the window system's:
//   - X11: a release and a press, both unmarked, with the same timestamp and scan code (what
//     the X server sends and Qt 6.4's xcb platform passes on nearly always);
//   - Marked: a release and a press, both marked as repeats (what Qt makes of Windows' key
//     messages, and of X11's now and then).
// Every event goes where the system sends it at that moment: to the window with the keyboard
// focus, which may be a window the press opened (a dialog, an error box). The events come from
// the event loop, so a press that opens a modal window holds nobody up: the rest of the key
// arrives inside it. They are delivered through Qt's platform interface, as the platform's own
// events are.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <functional>

class HeldKey : public QObject
{
public:
    enum class Repeats { X11, Marked };

    // About 30 repeats a second, the X server's default rate.
    static constexpr int RepeatMs = 33;

    HeldKey(QWindow *fallback, Qt::Key key, const QString &text, int repeats,
            Repeats style = Repeats::Marked, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
        : m_fallback(fallback), m_key(key), m_text(text), m_repeats(repeats), m_style(style), m_modifiers(modifiers)
    {
        m_clock.start();
    }

    // Runs just before the release, while whatever the press opened may still be open.
    std::function<void()> beforeRelease;

    void start()
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(0, this, [this] { step(); });
    }
    // The release has reached a widget (a window system may hand it on a little later than it
    // came: see KeyRepeats).
    bool released() const { return m_released; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Seen before the widget acts on it: the release may open a modal window of its own.
        if (m_releaseSent && event->type() == QEvent::KeyRelease && watched->isWidgetType()) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == m_key && !key->isAutoRepeat())
                m_released = true;
        }
        return false;
    }

private:
    QWindow *target() const
    {
        QWindow *focus = QGuiApplication::focusWindow();
        return focus ? focus : m_fallback.data();
    }

    // To `to`, or where the keyboard focus is now.
    void send(QEvent::Type type, bool repeat, ulong timestamp, QWindow *to = nullptr)
    {
        QWindow *target = to ? to : this->target();
        // A scan code of the key's own, the same for all its events, as a keyboard gives.
        const quint32 scanCode = 8 + quint32(m_key & 0xFF);
        QWindowSystemInterface::handleExtendedKeyEvent(target, timestamp, type, m_key, m_modifiers, scanCode, 0, 0,
                                                       m_text, repeat);
        QWindowSystemInterface::flushWindowSystemEvents();
    }

    // Milliseconds, rising: a new press never shares its time with the release before it.
    ulong now() { return m_last = std::max<ulong>(m_last + 1, ulong(m_clock.elapsed()) + 1000); }

    void step()
    {
        // A fresh timer per step: a timer whose own timeout is still running (a press that
        // opened a modal window) would not fire again inside it.
        const int at = m_step++;
        if (at == 0) {
            QTimer::singleShot(RepeatMs, this, [this] { step(); });
            send(QEvent::KeyPress, false, now());
        } else if (at <= m_repeats) {
            QTimer::singleShot(RepeatMs, this, [this] { step(); });
            const bool marked = m_style == Repeats::Marked;
            const ulong instant = now();
            // Both halves of a repeat go to one window, as the server makes them together.
            QPointer<QWindow> to = target();
            send(QEvent::KeyRelease, marked, instant, to);
            if (to)
                send(QEvent::KeyPress, marked, instant, to);
        } else {
            if (beforeRelease)
                beforeRelease();
            m_releaseSent = true;
            send(QEvent::KeyRelease, false, now());
        }
    }

    QPointer<QWindow> m_fallback;
    Qt::Key m_key;
    QString m_text;
    int m_repeats;
    Repeats m_style;
    Qt::KeyboardModifiers m_modifiers;
    QElapsedTimer m_clock;
    ulong m_last = 0;
    int m_step = 0;
    bool m_releaseSent = false;
    bool m_released = false;
};
