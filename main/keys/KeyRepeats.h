#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QKeyEvent;
class QWindow;

// Makes a held key's repeats reach every widget marked as repeats (QKeyEvent::isAutoRepeat()),
// whatever the window system sends, so that Qt's own buttons and dialogs and the panel's key
// handlers all tell a repeat from a new press.
//
// The X server sends each repeat as a release and a press of the same key with the same
// timestamp; Qt 6.4's xcb platform marks such a pair only when the press is already waiting as
// it reads the release, which on a desktop is a few pairs in fifty. No hand releases and presses
// a key within the same millisecond, so here that pair is a repeat wherever it comes from.
// Windows marks a repeat in the key message itself (the previous-state bit, 30, of lParam): a
// press that carries it is a repeat (KeyRepeats_win.cpp), whatever Qt made of it.
//
// Key events are looked at where the platform first delivers them, at the window, before any
// widget or shortcut sees them. An unmarked release is held back until it is clear whether a
// press of the same instant follows: delivered at once when another input event comes, else
// after a few milliseconds. Events found to be repeats are delivered again, marked.
class KeyRepeats : public QObject
{
    Q_OBJECT

public:
    static void install();

    // True when `press` (a key press or its shortcut check) is the repeat of a key held down,
    // as the platform's own key message says. Only Windows says so; elsewhere false.
    static bool platformSaysRepeat(const QKeyEvent &press);

private:
    // Starts watching the platform's key messages where it marks repeats in them.
    static void watchPlatform();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyRepeats(QObject *parent);
    ~KeyRepeats() override;

    bool keyEvent(QWindow *window, QKeyEvent *key);
    // Delivers the held-back release: marked as a repeat, or as the real release it was.
    void releaseHeld(bool asRepeat);
    void deliver(QWindow *window, const QKeyEvent &key, bool asRepeat, QEvent *original);

    struct Held
    {
        QPointer<QWindow> window;
        std::unique_ptr<QKeyEvent> release;
    };
    Held m_held;
    // The repeat whose release was just delivered: its shortcut check and its press follow.
    std::unique_ptr<QKeyEvent> m_repeating;
    // The last release delivered as a real one.
    std::unique_ptr<QKeyEvent> m_released;
    QTimer m_holdTimer;
    // The copies being delivered now (nested when one opens a modal window): passed through.
    QList<const QEvent *> m_delivering;
};
