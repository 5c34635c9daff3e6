#include "KeyRepeats.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace {

// How long an unmarked release waits for the press of its repeat. The X server sends the two
// together; this covers their way through the platform's reader thread on a busy machine.
constexpr int HoldMs = 40;

bool sameInstant(const QKeyEvent &a, const QKeyEvent &b)
{
    return a.key() == b.key() && a.nativeScanCode() == b.nativeScanCode() && a.timestamp() == b.timestamp();
}

// Input that must not overtake a held-back release.
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

void KeyRepeats::install()
{
    if (!qApp || qApp->findChild<KeyRepeats *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    watchPlatform();
    qApp->installEventFilter(new KeyRepeats(qApp));
}

KeyRepeats::KeyRepeats(QObject *parent) : QObject(parent)
{
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(HoldMs);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] { releaseHeld(false); });
}

KeyRepeats::~KeyRepeats() = default;

bool KeyRepeats::eventFilter(QObject *watched, QEvent *event)
{
    // Widgets get what the window passes on; the window is where the platform's event starts.
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window || m_delivering.contains(event))
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride)
        return keyEvent(window, static_cast<QKeyEvent *>(event));
    if (m_held.release && isInput(type))
        releaseHeld(false);
    return false;
}

bool KeyRepeats::keyEvent(QWindow *window, QKeyEvent *key)
{
    if (key->isAutoRepeat())
        return false; // marked already: nothing to mend
    if (key->type() == QEvent::KeyRelease) {
        if (m_held.release)
            releaseHeld(false);
        m_repeating.reset();
        m_held = {window, std::unique_ptr<QKeyEvent>(key->clone())};
        m_holdTimer.start();
        return true;
    }
    // A press, or the shortcut check that goes before it.
    if (m_held.release && sameInstant(*m_held.release, *key)) {
        m_repeating.reset(key->clone());
        releaseHeld(true);
    }
    // A release let go as real that the press of its instant follows after all (a reader thread
    // held up longer than the hold): the press at least is the repeat it is.
    if (!m_repeating && m_released && sameInstant(*m_released, *key))
        m_repeating.reset(key->clone());
    const bool repeat = (m_repeating && sameInstant(*m_repeating, *key)) || platformSaysRepeat(*key);
    if (!repeat) {
        if (m_held.release)
            releaseHeld(false);
        m_repeating.reset();
        return false;
    }
    if (key->type() == QEvent::ShortcutOverride) {
        // Taken: the marked press below is checked for shortcuts on its way to the widget, so a
        // shortcut that does not repeat does not fire on it.
        key->accept();
        return true;
    }
    deliver(window, *key, true, key);
    m_repeating.reset();
    return true;
}

void KeyRepeats::releaseHeld(bool asRepeat)
{
    m_holdTimer.stop();
    Held held = std::move(m_held);
    if (!held.release)
        return;
    QWindow *to = held.window ? held.window.data() : QGuiApplication::focusWindow();
    if (to)
        deliver(to, *held.release, asRepeat, nullptr);
    m_released.reset(asRepeat ? nullptr : held.release.release());
}

void KeyRepeats::deliver(QWindow *window, const QKeyEvent &key, bool asRepeat, QEvent *original)
{
    QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                   key.nativeModifiers(), key.text(), asRepeat, quint16(key.count()), key.device());
    copy.setTimestamp(key.timestamp());
    m_delivering.append(&copy);
    QCoreApplication::sendEvent(window, &copy);
    m_delivering.removeOne(&copy);
    if (original)
        original->setAccepted(copy.isAccepted());
}
