// A port's identity on POSIX systems: what sysfs says of its device, udev's names for it, or
// the link a publisher made.

#include "PortIdentity.h"

#include "MachineRoot_unix.h"
#include "PortIdentity_p.h"

#include "fd/SymLink_unix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace {

// Enough for every attribute read here; sysfs files are small, a fake one may not be.
constexpr qint64 AttributeBytes = 256;
// Link chains longer than this are loops; the kernel gives up at 40 too.
constexpr int MaxHops = 40;

QString attribute(const QString &folder, const QString &name)
{
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(AttributeBytes)).trimmed();
}

// The names a path passes through on its way to the node, its own first: /dev/shaker (a udev
// rule's name) -> ttyUSB0. Sysfs knows the node's name only.
QStringList namesOnTheWay(const QString &path)
{
    QStringList names;
    QString current = path;
    for (int hop = 0; hop < MaxHops; ++hop) {
        names << QFileInfo(current).fileName();
        const QString target = linkTarget(current);
        if (target.isEmpty())
            break;
        current = QDir::cleanPath(QDir(QFileInfo(current).absolutePath()).absoluteFilePath(target));
    }
    return names;
}

// Walks up from the tty's device folder to the USB device that holds it. The folder passed
// last below it is the USB interface the tty belongs to.
PortIdentity fromDeviceFolder(const QString &sysRoot, const QString &deviceFolder)
{
    PortIdentity id;
    const QString portNumber = attribute(deviceFolder, QStringLiteral("port_number"));
    QString below;
    for (QString folder = deviceFolder; folder.startsWith(sysRoot + QLatin1Char('/'));
         folder = QFileInfo(folder).absolutePath()) {
        if (QFileInfo::exists(folder + QStringLiteral("/idVendor")) && QFileInfo::exists(folder + QStringLiteral("/idProduct"))) {
            id.kind = PortIdentity::Kind::Usb;
            id.vendor = attribute(folder, QStringLiteral("idVendor"));
            id.product = attribute(folder, QStringLiteral("idProduct"));
            id.serial = attribute(folder, QStringLiteral("serial"));
            id.interface = below.isEmpty() ? QString() : attribute(below, QStringLiteral("bInterfaceNumber"));
            id.portNumber = portNumber;
            id.usbPlace = QFileInfo(folder).fileName();
            return id;
        }
        below = folder;
    }
    id.kind = PortIdentity::Kind::Hardware;
    id.where = QDir(sysRoot).relativeFilePath(deviceFolder);
    return id;
}

PortIdentity fromSysfs(const QStringList &names)
{
    const QString sysRoot = QFileInfo(machinePath(QStringLiteral("sys"))).canonicalFilePath();
    if (sysRoot.isEmpty())
        return {};
    for (QString name : names) {
        name.replace(QLatin1Char('/'), QLatin1Char('!')); // as sysfs spells a "/" in a device name
        const QString device = QFileInfo(sysRoot + QStringLiteral("/class/tty/") + name + QStringLiteral("/device")).canonicalFilePath();
        if (!device.isEmpty())
            return fromDeviceFolder(sysRoot, device);
    }
    return {};
}

} // namespace

QString linkLeadingTo(const QString &folder, const QString &node)
{
    if (node.isEmpty())
        return {};
    const QFileInfoList links =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        if (link.isSymLink() && link.canonicalFilePath() == node)
            return link.absoluteFilePath();
    }
    return {};
}

PortIdentity identifyPort(const QString &path)
{
    PortIdentity id = fromSysfs(namesOnTheWay(path));
    if (id.kind != PortIdentity::Kind::None)
        return id;

    id.where = QFileInfo(linkLeadingTo(machinePath(QStringLiteral("dev/serial/by-id")),
                                       QFileInfo(path).canonicalFilePath()))
                   .fileName();
    if (!id.where.isEmpty()) {
        id.kind = PortIdentity::Kind::ById;
        return id;
    }

    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        id.kind = PortIdentity::Kind::Link;
        id.where = linkTarget(path);
        id.linkDevice = quint64(st.st_dev);
        id.linkInode = quint64(st.st_ino);
        id.linkChangedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    }
    return id;
}
