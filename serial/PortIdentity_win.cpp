// What tells a COM port's device on Windows: its device instance ID ("FTDIBUS\VID_0403+PID_6001+
// A10KX3Y2A\0000", "ACPI\PNP0501\1"), the name Plug and Play keeps for the device from one
// plug-in to the next, found as the present device of the Ports class whose PortName is the COM
// name. The driver's numbered device ("\Device\VCP0") is no identity: with several adapters of
// one driver, a re-plug can number them anew, and the same adapter would never be taken back.
// A present port that no Ports device names (a virtual port's driver of another class, Wine's
// ports) is known by that driver's device, the steadiest thing there is to know it by.

#include "PortIdentity.h"
#include "SerialComm_win.h"

#include <iterator>

#include <cfgmgr32.h>

PortIdentity identifyPort(const QString &path)
{
    PortIdentity id;
    // The COM name, with or without the device namespace before it.
    const QString name = path.section(QLatin1Char('\\'), -1);
    QString device;
    for (const RegisteredPort &port : registeredPorts()) {
        if (port.name.compare(name, Qt::CaseInsensitive) == 0) {
            device = port.device;
            break;
        }
    }
    if (device.isEmpty())
        return id; // not present now
    QString instance;
    const PortsDeviceLookup lookup = withPortsDevice(name, [&instance](HDEVINFO devices, SP_DEVINFO_DATA &found) {
        wchar_t text[MAX_DEVICE_ID_LEN + 1] = {};
        if (::SetupDiGetDeviceInstanceIdW(devices, &found, text, DWORD(std::size(text)), nullptr))
            instance = QString::fromWCharArray(text);
    });
    if (lookup == PortsDeviceLookup::NotThere) {
        id.kind = PortIdentity::Kind::Driver;
        id.where = device;
    } else if (!instance.isEmpty()) {
        id.kind = PortIdentity::Kind::Instance;
        id.where = instance;
    }
    // Otherwise unknown for now (the device list or the device's ID could not be read), and
    // asked again at the next attempt: a device that cannot be read is not taken for another.
    return id;
}
