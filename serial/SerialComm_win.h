#pragma once

#include <QList>
#include <QString>

// The registry's list of the COM ports present now (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM): every
// serial driver (built-in UARTs, USB adapters, virtual pairs) enters its port there while the
// port is there, and Wine does for each port it maps.
struct RegisteredPort
{
    QString device; // the driver's device, "\Device\Serial0", "\Device\VCP0"
    QString name;   // the COM name, "COM3"
};

// In the registry's order; empty when the list cannot be read.
QList<RegisteredPort> registeredPorts();
