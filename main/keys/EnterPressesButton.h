#pragma once

#include "Controls.h"

class QAbstractButton;

// Enter presses a focused button as Space does; Qt does that only inside dialogs. Held down, it
// presses once: a repeat must not answer the dialog the button opened.
class EnterPressesButton : public ControlFilter
{
public:
    // Watches `button` for as long as it lives.
    static void install(QAbstractButton *button);

protected:
    bool filter(QEvent *event) override;

private:
    explicit EnterPressesButton(QAbstractButton *button);

    QAbstractButton *m_button;
};
