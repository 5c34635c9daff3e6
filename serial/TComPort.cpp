#include "TComPort.h"

#include "device/LineFormat.h"
#include "EComPort.h"

void TComPort::setPort(const QString &name)
{
    if (name == m_port)
        return;
    // Hand over what the old port already received before letting it go, so a record that was
    // on its way is not dropped by the change.
    if (Connected())
        handOnWaiting();
    m_port = name;
    forgetError(); // it was the old port's
    if (Connected()) {
        Close();
        Open();
    } else {
        emit stateChanged();
    }
}

void TComPort::Close()
{
    if (!Connected())
        return;
    releaseDevice();
    emit stateChanged();
}

void TComPort::WriteStr(const QString &text)
{
    WriteBytes(LineFormat::toLineBytes(text));
}

void TComPort::failReception(const EComPort &error)
{
    keepError(error);
    releaseDevice();
    emit stateChanged();
    emit failed(m_lastError);
}

void TComPort::keepError(const EComPort &error)
{
    m_lastError = QString::fromStdString(error.what());
    m_lastErrorKind = error.kind();
}

void TComPort::forgetError()
{
    m_lastError.clear();
    m_lastErrorKind = PortErrorKind::Other;
    m_writeSent = m_writeTotal = 0; // the write was the old link's
}

void TComPort::writeEnded(qsizetype sent, qsizetype total)
{
    const bool cut = sent < total;
    if (!cut && m_writeTotal == 0)
        return;
    m_writeSent = cut ? sent : 0;
    m_writeTotal = cut ? total : 0;
    emit writeReported();
}

PortFacts TComPort::facts() const
{
    return {m_port, Connected(), m_lastError, m_lastErrorKind, m_writeSent, m_writeTotal};
}
