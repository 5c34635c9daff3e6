#pragma once

// Holds a key down as a keyboard under X11 does: one press, then auto-repeats at the keyboard's
// rate (each a release and a press, both marked as repeats), then the release. Every event goes
// where the system sends it at that moment: to the window with the keyboard focus, which may be
// a window the press opened (a dialog, an error box). The events come from the event loop, so
// a press that opens a modal window holds nobody up: the rest of the key arrives inside it.

#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

class HeldKey : public QObject
{
public:
    // About 30 repeats a second, the X server's default rate.
    static constexpr int RepeatMs = 33;

    HeldKey(QWindow *fallback, Qt::Key key, const QString &text, int repeats,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier)
        : m_fallback(fallback), m_key(key), m_text(text), m_repeats(repeats), m_modifiers(modifiers)
    {
    }

    // Runs just before the release, while whatever the press opened may still be open.
    std::function<void()> beforeRelease;

    void start() { QTimer::singleShot(0, this, [this] { step(); }); }
    bool released() const { return m_released; }

private:
    void send(QEvent::Type type, bool repeat)
    {
        QWindow *target = QGuiApplication::focusWindow();
        if (!target)
            target = m_fallback;
        qt_handleKeyEvent(target, type, m_key, m_modifiers, m_text, repeat);
    }

    void step()
    {
        // A fresh timer per step: a timer whose own timeout is still running (a press that
        // opened a modal window) would not fire again inside it.
        const int at = m_step++;
        if (at == 0) {
            QTimer::singleShot(RepeatMs, this, [this] { step(); });
            send(QEvent::KeyPress, false);
        } else if (at <= m_repeats) {
            QTimer::singleShot(RepeatMs, this, [this] { step(); });
            send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, true);
        } else {
            if (beforeRelease)
                beforeRelease();
            m_released = true; // before: the release may open a modal window of its own
            send(QEvent::KeyRelease, false);
        }
    }

    QPointer<QWindow> m_fallback;
    Qt::Key m_key;
    QString m_text;
    int m_repeats;
    Qt::KeyboardModifiers m_modifiers;
    int m_step = 0;
    bool m_released = false;
};
