#pragma once

// What a key press means to the panel's fields, read from the event alone.

class QKeyEvent;

// Keys that move the focus or the text cursor: no character filter may take them.
bool navigates(const QKeyEvent *event);

// Return or the keypad's Enter, without Ctrl, Alt or Shift.
bool isEnter(const QKeyEvent *event);

// Up or Down alone (the keypad's too), which recall commands in the output field.
bool isUpOrDown(const QKeyEvent *event);

// Whether a key types its text into a field, decided as Qt's own fields decide it: Ctrl alone
// or with Shift makes a shortcut whatever character comes with it (Ctrl+V brings the control
// character 22 on X11 and Windows, a plain "v" elsewhere), and a control character types
// nothing. What counts is the character, not a modifier alone: AltGr arrives as Ctrl+Alt on
// Windows and types its character.
bool typesText(const QKeyEvent *event);
