#include "EComPort.h"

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
