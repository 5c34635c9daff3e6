#pragma once

// A port tree of the test's own: <root>/dev/<name> symlinks to real pseudo-terminals, and an
// empty <root>/sys/class/tty, so the panel lists and opens exactly the ports a test made.
// A node can be given the sysfs entry of a USB adapter, which is how the panel knows the
// adapter again.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// What sysfs says of a USB serial adapter.
struct UsbAdapter
{
    QString vendor = QStringLiteral("0403");
    QString product = QStringLiteral("6001");
    QString serial; // none when empty, as with many cheap adapters
    // What the adapter calls its maker and itself; none when empty.
    QString manufacturer;
    QString name;
    QString place = QStringLiteral("1-2"); // the USB socket it is plugged into
};

class TempTree
{
public:
    TempTree()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("dev"));
        QDir(m_dir.path()).mkpath(QStringLiteral("sys/class/tty"));
    }
    QString root() const { return m_dir.path(); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    bool link(const QString &name, const QString &target) const
    {
        return QFile::link(target, path(QStringLiteral("dev/") + name));
    }

    // The sysfs entry of `node` as the kernel makes it for a USB adapter (cdc_acm's layout):
    // class/tty/<node> leads to the tty below the adapter's interface folder, whose parent is
    // the adapter's USB device, itself below the root hub (a USB device too).
    bool addUsbTty(const QString &node, const UsbAdapter &adapter) const
    {
        const QString hub = QStringLiteral("sys/devices/pci0000:00/0000:00:14.0/usb1");
        const QString device = hub + QLatin1Char('/') + adapter.place;
        const QString interface = device + QLatin1Char('/') + adapter.place + QStringLiteral(":1.0");
        const QString tty = interface + QStringLiteral("/tty/") + node;
        bool ok = QDir(root()).mkpath(tty);
        ok = ok && write(hub + QStringLiteral("/idVendor"), "1d6b") && write(hub + QStringLiteral("/idProduct"), "0002");
        ok = ok && write(device + QStringLiteral("/idVendor"), adapter.vendor.toLatin1())
             && write(device + QStringLiteral("/idProduct"), adapter.product.toLatin1());
        if (!adapter.serial.isEmpty())
            ok = ok && write(device + QStringLiteral("/serial"), adapter.serial.toLatin1());
        if (!adapter.manufacturer.isEmpty())
            ok = ok && write(device + QStringLiteral("/manufacturer"), adapter.manufacturer.toUtf8());
        if (!adapter.name.isEmpty())
            ok = ok && write(device + QStringLiteral("/product"), adapter.name.toUtf8());
        ok = ok && write(interface + QStringLiteral("/bInterfaceNumber"), "00");
        ok = ok && QFile::link(QStringLiteral("../../../") + adapter.place + QStringLiteral(":1.0"), path(tty + QStringLiteral("/device")));
        return ok && QFile::link(QStringLiteral("../../") + tty.mid(4), path(QStringLiteral("sys/class/tty/") + node));
    }
    // The adapter behind `node` is unplugged: the kernel takes its sysfs entries away.
    bool removeUsbTty(const QString &node) const
    {
        const QString entry = path(QStringLiteral("sys/class/tty/") + node);
        // <device>/<interface>/tty/<node>
        const QString device = QDir::cleanPath(QFileInfo(entry).canonicalFilePath() + QStringLiteral("/../../.."));
        const QString inside = QFileInfo(root()).canonicalFilePath() + QStringLiteral("/sys/devices/");
        return QFile::remove(entry) && device.startsWith(inside) && QDir(device).removeRecursively();
    }

private:
    bool write(const QString &relative, const QByteArray &text) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text + '\n') == text.size() + 1;
    }

    QTemporaryDir m_dir;
};
