#include "KeyRepeats.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>

#include <windows.h>

namespace {

// Qt's scan code of a key message: the scan code with its extended-key bit (bits 16 to 24).
quint32 scanCodeOf(LPARAM lParam)
{
    return quint32(lParam >> 16) & 0x1FF;
}

// Notes, per key, whether its last key-down message had the previous-state bit (30) set: the
// key was already down, so the message is a repeat. Qt turns the message into its key events
// after the filters have seen it.
class RepeatBitWatch : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        switch (msg->message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            repeating.insert(scanCodeOf(msg->lParam), (msg->lParam & (LPARAM(1) << 30)) != 0);
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            repeating.remove(scanCodeOf(msg->lParam));
            break;
        default:
            break;
        }
        return false;
    }

    QHash<quint32, bool> repeating;
};

RepeatBitWatch *watch = nullptr;

} // namespace

void KeyRepeats::watchPlatform()
{
    if (watch)
        return;
    watch = new RepeatBitWatch;
    QCoreApplication::instance()->installNativeEventFilter(watch);
}

bool KeyRepeats::platformSaysRepeat(const QKeyEvent &press)
{
    return watch && press.nativeScanCode() != 0 && watch->repeating.value(press.nativeScanCode(), false);
}
