#pragma once

#include <QChar>
#include "Controls.h"

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;

// The log cycle field takes whole seconds: digits, and backspace to take one back. This is the
// one rule for what a key may type there; pasting is not typing, and a pasted text that is no
// number is reported when the field is left.
bool cycleFieldTakes(QChar c);

// Puts the cycle field's key-press handler in the way of everything typed into the field: each
// character a key brings, and the text an input method commits (dead keys and compose
// sequences arrive that way, not as key presses). What the handler sets to 0 never reaches the
// field. Keys that move the focus or the cursor, and shortcuts, pass untouched.
class CycleFieldFilter : public ControlFilter
{
public:
    // The handler sees one character at a time and may set it to 0.
    using KeyPress = std::function<void(QChar &key)>;

    // Watches `field` for as long as it lives.
    static void install(QLineEdit *field, KeyPress keyPress);

protected:
    bool filter(QEvent *event) override;

private:
    CycleFieldFilter(QLineEdit *field, KeyPress keyPress);
    // What the handler lets through of `typed`.
    QString kept(const QString &typed) const;

    QLineEdit *m_field;
    KeyPress m_keyPress;
};
