#pragma once

// A device plugged into a port tree of the test's (TempTree): a pseudo-terminal published under
// a name in <root>/dev, as udev publishes an adapter's node or a simulator its line, with the
// sysfs entry of a USB adapter when it is one. It can be unplugged and plugged in again, under
// its name or a new one, as adapters come and go. POSIX only, as PtyPair.

#include "PtyPair.h"
#include "TempTree.h"

#include <QFile>
#include <QString>

#include <memory>
#include <optional>

class PortPlug
{
public:
    // The device on a line of its own.
    explicit PortPlug(const TempTree &tree) : m_tree(tree), m_own(std::make_unique<PtyPair>()), m_pty(*m_own) {}
    // The device on `pty`, a line the test (or its fixture) holds and plays the device on.
    PortPlug(const TempTree &tree, PtyPair &pty) : m_tree(tree), m_pty(pty) {}
    PortPlug(const PortPlug &) = delete;
    PortPlug &operator=(const PortPlug &) = delete;

    PtyPair &line() const { return m_pty; }
    // The name it is (or was last) published under.
    QString name() const { return m_name; }

    // Publishes the line as it is under `name`, replacing whatever is left there; as `adapter`
    // in sysfs when one is given.
    bool publish(const QString &name, const std::optional<UsbAdapter> &adapter = std::nullopt)
    {
        m_name = name;
        m_adapter = adapter;
        QFile::remove(m_tree.path(QStringLiteral("dev/") + name));
        if (adapter && !m_tree.addUsbTty(name, *adapter))
            return false;
        return m_tree.link(name, m_pty.slavePath());
    }

    // The device goes: its name first (udev removes the node, the kernel an adapter's sysfs
    // entry), then its line hangs up.
    bool unplug()
    {
        bool ok = QFile::remove(m_tree.path(QStringLiteral("dev/") + m_name));
        if (m_adapter)
            ok = m_tree.removeUsbTty(m_name) && ok;
        m_pty.closeMaster();
        return ok;
    }

    // The device is plugged in again: a new line in the old one's place (the old one hangs up
    // if it has not yet), published under `name`, or under the name it had when none is given;
    // an adapter comes back with the same sysfs entry.
    bool plugIn(const QString &name = {})
    {
        m_pty.renew();
        return publish(name.isEmpty() ? m_name : name, m_adapter);
    }
    // As above, but a (perhaps other) USB adapter comes back under `name`.
    bool plugIn(const QString &name, const UsbAdapter &adapter)
    {
        m_pty.renew();
        return publish(name, adapter);
    }

private:
    const TempTree &m_tree;
    std::unique_ptr<PtyPair> m_own;
    PtyPair &m_pty;
    QString m_name;
    std::optional<UsbAdapter> m_adapter;
};
