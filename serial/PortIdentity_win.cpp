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

#include <windows.h>
// After windows.h, which they build on.
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

namespace {

enum class Lookup { Found, NotThere, Failed };

// The instance ID of the present Ports device whose PortName is `name`.
Lookup deviceInstanceOf(const QString &name, QString *instance)
{
    const HDEVINFO devices = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return Lookup::Failed;
    Lookup result = Lookup::NotThere;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; result == Lookup::NotThere && ::SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        const HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        wchar_t port[64] = {};
        // Room kept for the terminating zero a value may lack.
        DWORD portBytes = sizeof port - sizeof(wchar_t);
        DWORD type = 0;
        const bool named = ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE *>(port),
                                              &portBytes) == ERROR_SUCCESS
            && type == REG_SZ;
        ::RegCloseKey(key);
        if (!named || QString::fromWCharArray(port).trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
        // A device of that name whose ID cannot be read is not taken for another one.
        if (!::SetupDiGetDeviceInstanceIdW(devices, &device, id, DWORD(std::size(id)), nullptr))
            result = Lookup::Failed;
        else if ((*instance = QString::fromWCharArray(id)).isEmpty())
            result = Lookup::Failed;
        else
            result = Lookup::Found;
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return result;
}

} // namespace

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
    switch (deviceInstanceOf(name, &instance)) {
    case Lookup::Found:
        id.kind = PortIdentity::Kind::Instance;
        id.where = instance;
        break;
    case Lookup::NotThere:
        id.kind = PortIdentity::Kind::Driver;
        id.where = device;
        break;
    case Lookup::Failed:
        break; // unknown for now: asked again at the next attempt
    }
    return id;
}
