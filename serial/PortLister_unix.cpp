// The port list on POSIX systems: the tty class in sysfs and the links simulators publish in
// /dev.

#include "PortLister.h"

#include "fd/FileName_unix.h"
#include "fd/SymLink_unix.h"
#include "fd/UniqueFd.h"
#include "MachineRoot_unix.h"
#include "PortLister_p.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isSerial8250(const QString &entry, const QString &ttyName)
{
    static const QString driverName = QStringLiteral("serial8250");
    const QString driverLink = entry + QStringLiteral("/device/driver");
    const QString resolved = QFileInfo(driverLink).canonicalFilePath();
    if (!resolved.isEmpty() && QFileInfo(resolved).fileName() == driverName)
        return true;
    // A sysfs copy or a half-torn-down device can leave the driver link dangling; its name
    // still tells the placeholder ports apart.
    return ttyName.startsWith(QLatin1String("ttyS"))
           && QFileInfo(linkTarget(driverLink)).fileName() == driverName;
}

enum class Uart { Present, Absent, Unknown };

Uart uartFromSysfs(const QString &entry)
{
    QFile type(entry + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return Uart::Unknown;
    bool ok = false;
    const int value = type.readAll().trimmed().toInt(&ok);
    if (!ok)
        return Uart::Unknown;
    return value == PORT_UNKNOWN ? Uart::Absent : Uart::Present;
}

// Kernels without the type attribute: ask the driver. A port that cannot be opened is no use
// to the operator either, so it counts as absent.
bool uartFromDriver(const QString &node)
{
    const UniqueFd fd(::open(QFile::encodeName(node).constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    serial_struct info{};
    return ::ioctl(fd.get(), TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
}

bool hasUart(const QString &entry, const QString &node)
{
    switch (uartFromSysfs(entry)) {
    case Uart::Present:
        return true;
    case Uart::Absent:
        return false;
    case Uart::Unknown:
        break;
    }
    return uartFromDriver(node);
}

QStringList hardwarePorts(const QDir &root)
{
    const QString ttyClass = root.filePath(QStringLiteral("sys/class/tty"));
    const QString devDir = root.filePath(QStringLiteral("dev"));
    QStringList names;
    const QStringList entries = QDir(ttyClass).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &entryName : entries) {
        const QString entry = ttyClass + QLatin1Char('/') + entryName;
        // Virtual consoles, ptys and the like have no device behind them.
        if (!QFileInfo(entry + QStringLiteral("/device")).isSymLink())
            continue;
        // sysfs spells a "/" in a device name as "!".
        QString name = entryName;
        name.replace(QLatin1Char('!'), QLatin1Char('/'));
        const QString node = devDir + QLatin1Char('/') + name;
        if (!QFileInfo::exists(node))
            continue;
        if (isSerial8250(entry, name) && !hasUart(entry, node))
            continue;
        names << name;
    }
    return names;
}

// Follows the link chain hop by hop; true when it passes through /proc. /dev/stdin, /dev/fd/N
// and friends lead through /proc/self/fd to whatever terminal started the panel, which is
// not a port.
bool leadsThroughProc(const QByteArray &link)
{
    QByteArray path = link;
    for (int hop = 0; hop < 40; ++hop) {
        const QByteArray target = readLink(path);
        if (target.isEmpty())
            return false;
        path = target.startsWith('/') ? target : path.left(path.lastIndexOf('/') + 1) + target;
        path = fileNameToBytes(QDir::cleanPath(fileNameFromBytes(path)));
        if (path.startsWith("/proc/"))
            return true;
    }
    return false;
}

// Simulators and socat publish their end of a pty pair under a readable name in /dev. The
// folder is read as bytes: a name that is no UTF-8 is listed too, and opens its own device
// (FileName_unix.h).
QStringList virtualPorts(const QDir &root)
{
    static const QRegularExpression ptsSlave(QStringLiteral("^/dev/pts/[0-9]+$"));
    QStringList names;
    const QByteArray dev = fileNameToBytes(root.filePath(QStringLiteral("dev")));
    DIR *dir = ::opendir(dev.constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = dev + '/' + name;
        struct stat st{};
        if (::lstat(path.constData(), &st) < 0 || !S_ISLNK(st.st_mode))
            continue;
        // Fails for a dangling link, so those fall out here too.
        char resolved[PATH_MAX];
        if (!::realpath(path.constData(), resolved) || !ptsSlave.match(QString::fromUtf8(resolved)).hasMatch())
            continue;
        if (leadsThroughProc(path))
            continue;
        names << fileNameFromBytes(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace

QCollator portNameCollator()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    return collator;
}

namespace {

// The first line of a sysfs attribute, or empty.
QString attribute(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

} // namespace

QString describePort(const QString &name)
{
    QString entryName = name;
    entryName.replace(QLatin1Char('/'), QLatin1Char('!'));
    const QString device =
        QFileInfo(machinePath(QStringLiteral("sys/class/tty/") + entryName + QStringLiteral("/device")))
            .canonicalFilePath();
    if (device.isEmpty())
        return QString();
    // The USB device that names maker and product is the parent of the adapter's interface
    // (cdc_acm: device is the interface) or its grandparent (usb-serial drivers such as
    // ftdi_sio put a port folder below the interface). Nothing above a motherboard port has one.
    QDir dir(device);
    for (int up = 0; up < 3 && dir.cdUp(); ++up) {
        const QString product = attribute(dir.filePath(QStringLiteral("product")));
        if (product.isEmpty())
            continue;
        const QString maker = attribute(dir.filePath(QStringLiteral("manufacturer")));
        return maker.isEmpty() || product.startsWith(maker, Qt::CaseInsensitive) ? product
                                                                                 : maker + QLatin1Char(' ') + product;
    }
    return QString();
}

QStringList listSerialPorts()
{
    const QDir root(machineRoot());
    QStringList names = hardwarePorts(root) + virtualPorts(root);
    // A hardware name whose node is itself a link to a pty turns up on both lists.
    names.removeDuplicates();
    return sortPortNames(std::move(names));
}
