#include "EComPort.h"

static std::string composeMessage(const QString &message, int osError)
{
    QString text = message;
    if (osError > 0)
        text += QStringLiteral(" (Error: %1)").arg(osError);
    return text.toStdString();
}

EComPort::EComPort(PortErrorKind kind, int osError, const QString &message)
    : std::runtime_error(composeMessage(message, osError)), m_kind(kind), m_osError(osError)
{
}

QString portErrorReason(PortErrorKind kind)
{
    switch (kind) {
    case PortErrorKind::NoSuchPort: return QStringLiteral("no such port");
    case PortErrorKind::NoPermission: return QStringLiteral("no permission");
    case PortErrorKind::Busy: return QStringLiteral("another program holds the port");
    case PortErrorKind::NotSerialDevice: return QStringLiteral("not a serial device");
    case PortErrorKind::Other:
    case PortErrorKind::LineDropped: break;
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
    case PortErrorKind::Other:
    case PortErrorKind::LineDropped: return {};
    }
    return portErrorReason(kind) + QStringLiteral(": ") + wayOut;
}
