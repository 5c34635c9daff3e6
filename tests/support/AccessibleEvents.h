#pragma once

// What a screen reader hears from the panel, for the fixture's lifetime: accessibility is on
// (on a desktop a screen reader asks for it; the test platform has none to ask) and every name
// change is kept, with the name it announced, in the order they came.
//
// Qt hands its accessibility events to an update handler only while the platform's
// accessibility is active, which only Qt's private platform interface can switch on; Qt's own
// accessibility tests do the same.

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

class AccessibleEvents
{
public:
    AccessibleEvents()
    {
        changes().clear();
        if (QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility()) {
            m_wasActive = platform->isActive();
            platform->setActive(true);
        }
        m_previous = QAccessible::installUpdateHandler(&record);
    }
    ~AccessibleEvents()
    {
        QAccessible::installUpdateHandler(m_previous);
        if (QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
            platform->setActive(m_wasActive);
        changes().clear();
    }
    AccessibleEvents(const AccessibleEvents &) = delete;
    AccessibleEvents &operator=(const AccessibleEvents &) = delete;

    static bool active() { return QAccessible::isActive(); }
    // Forgets what was announced so far.
    static void clear() { changes().clear(); }
    // The names `object` announced, oldest first.
    static QStringList namesAnnounced(const QObject *object)
    {
        QStringList names;
        for (const Change &change : changes())
            if (change.object == object)
                names << change.name;
        return names;
    }

private:
    struct Change
    {
        QPointer<QObject> object;
        QString name;
    };
    static QList<Change> &changes()
    {
        static QList<Change> list;
        return list;
    }
    static void record(QAccessibleEvent *event)
    {
        if (event->type() == QAccessible::NameChanged && event->accessibleInterface())
            changes().append({event->object(), event->accessibleInterface()->text(QAccessible::Name)});
    }

    QAccessible::UpdateHandler m_previous = nullptr;
    bool m_wasActive = false;
};
