#include "KeyRepeats.h"

// X11 says nothing in a key event about repeats beyond the release and press of one instant,
// which KeyRepeats reads from the events themselves.
void KeyRepeats::watchPlatform() {}

bool KeyRepeats::platformSaysRepeat(const QKeyEvent &)
{
    return false;
}
