// What tells a COM port's device on Windows: the driver's device that the registry's list of
// present ports gives for the COM name ("\Device\Serial0" for a built-in UART, "\Device\VCP0"
// or "\Device\Silabser0" for USB adapters). A port that is not present has none.

#include "PortIdentity.h"
#include "SerialComm_win.h"

PortIdentity identifyPort(const QString &path)
{
    PortIdentity id;
    // The COM name, with or without the device namespace before it.
    const QString name = path.section(QLatin1Char('\\'), -1);
    for (const RegisteredPort &port : registeredPorts()) {
        if (port.name.compare(name, Qt::CaseInsensitive) == 0) {
            id.kind = PortIdentity::Kind::Driver;
            id.where = port.device;
            break;
        }
    }
    return id;
}
