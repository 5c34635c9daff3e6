#include "EComPort.h"

#include <cerrno>

static std::string composeMessage(const QString &message, int osError)
{
    QString text = message;
    if (osError > 0)
        text += QStringLiteral(" (Error: %1)").arg(osError);
    return text.toStdString();
}

EComPort::EComPort(const QString &message, int osError)
    : std::runtime_error(composeMessage(message, osError)), m_osError(osError)
{
}

PortErrorKind portErrorKind(int osError)
{
    switch (osError) {
    case ENOENT: // no node under the name
    case ENXIO:  // a node with no hardware behind it (a ttyS placeholder, an unplugged adapter)
    case ENODEV:
        return PortErrorKind::NoSuchPort;
    case EACCES:
    case EPERM:
        return PortErrorKind::NoPermission;
    case EBUSY: // also what the link reports when another program's lock is on the port
        return PortErrorKind::Busy;
    case ENOTTY: // a file or a device of another kind: no terminal settings at all
    case EINVAL: // a terminal that refuses serial line settings
        return PortErrorKind::NotSerialDevice;
    default:
        return PortErrorKind::Other;
    }
}

QString portErrorReason(PortErrorKind kind)
{
    switch (kind) {
    case PortErrorKind::NoSuchPort: return QStringLiteral("no such port");
    case PortErrorKind::NoPermission: return QStringLiteral("no permission");
    case PortErrorKind::Busy: return QStringLiteral("another program holds the port");
    case PortErrorKind::NotSerialDevice: return QStringLiteral("not a serial device");
    case PortErrorKind::Other: break;
    }
    return {};
}

QString portErrorHint(PortErrorKind kind)
{
    QString wayOut;
    switch (kind) {
    case PortErrorKind::NoSuchPort:
    case PortErrorKind::NotSerialDevice: wayOut = QStringLiteral("pick one in the Interface list"); break;
    case PortErrorKind::NoPermission: wayOut = QStringLiteral("join the dialout group"); break;
    case PortErrorKind::Busy: wayOut = QStringLiteral("close the other program"); break;
    case PortErrorKind::Other: return {};
    }
    return portErrorReason(kind) + QStringLiteral(": ") + wayOut;
}
