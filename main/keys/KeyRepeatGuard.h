#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

// Keeps a held key from acting in a window that opened while it was down. A press that opens a
// dialog or an error box leaves the key held; the system then sends its auto-repeats (and at
// last its release) to the new window, where a repeated Enter would answer the dialog or close
// the box unread. A window gets a key's repeats and release only when it got the key's press.
//
// Installed once for the whole application (install()), together with KeyRepeats, which marks
// the repeats as the window system sends them; it watches key events on their way to each
// widget.
class KeyRepeatGuard : public QObject
{
    Q_OBJECT

public:
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyRepeatGuard(QObject *parent) : QObject(parent) {}

    // The window each held key was pressed in, by key code.
    QHash<int, QPointer<QWidget>> m_pressedIn;
};
