#pragma once

#include <QList>
#include <QString>

#include <functional>

#include <windows.h>
// After windows.h, which it builds on.
#include <setupapi.h>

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

// The present device of the Ports class whose PortName is `name`, as an adapter's driver installs
// one (a virtual port's driver of another class and Wine's ports have none), handed to `use`
// while the device list is open.
enum class PortsDeviceLookup { Found, NotThere, Unreadable };
PortsDeviceLookup withPortsDevice(const QString &name,
                                  const std::function<void(HDEVINFO devices, SP_DEVINFO_DATA &device)> &use);
