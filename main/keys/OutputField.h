#pragma once

#include <QChar>
#include "Controls.h"

#include <QObject>

#include <functional>

class CommandHistory;
class QKeyEvent;
class QLineEdit;

// The output field's keys. Up and Down recall the commands sent in this run; every other
// character a key brings goes to the field's key-press handler first (Enter sends), control
// characters too, as with a key-press handler of old; a held Enter sends once, as the Send
// button it stands for does: a command is not repeated to the device for as long as a key
// happens to stay down.
class OutputFieldKeys : public ControlFilter
{
public:
    // The handler sees the key's first character and may set it to 0 to keep it from the field.
    using KeyPress = std::function<void(QChar &key)>;

    // Watches `field` for as long as it lives; `history` must outlive it.
    static void install(QLineEdit *field, CommandHistory *history, KeyPress keyPress);

protected:
    bool filter(QEvent *event) override;

private:
    OutputFieldKeys(QLineEdit *field, CommandHistory *history, KeyPress keyPress);
    // True when the key is taken here.
    bool keyPress(const QKeyEvent *event);
    void recall(bool older);

    QLineEdit *m_field;
    CommandHistory *m_history;
    KeyPress m_keyPress;
};
