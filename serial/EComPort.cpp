/*
 * Builds the message a port error carries and words the reason for each kind of failure.
 */
#include "EComPort.h"

static std::string composeMessage(const QString &message, int osError)
{
    QString text = message;
    // Code 13 appends " (Error: 13)"; zero or a negative code leaves the message as it is.
    if (osError > 0)
        text += QStringLiteral(" (Error: %1)").arg(osError);
    // Gives UTF-8, which postErrorReport() relies on when it decodes what().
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
