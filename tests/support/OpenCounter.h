#pragma once

// Counts the successful opens of a port from outside: every open announces itself with a state
// change after which the port is connected (a close or a failed open leaves it unconnected).

#include "serial/TComPort.h"

#include <QObject>

class OpenCounter
{
public:
    explicit OpenCounter(TComPort &port)
    {
        QObject::connect(&port, &TComPort::stateChanged, &m_context, [this, &port] {
            if (port.Connected())
                ++m_count;
        });
    }
    int count() const { return m_count; }

private:
    QObject m_context; // ends the connection with the counter
    int m_count = 0;
};
