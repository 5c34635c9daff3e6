// The machine's COM ports on Windows, as the registry lists the present ones. Read again each
// time the list opens, so an adapter plugged in meanwhile is there.

#include "PortLister.h"
#include "PortLister_p.h"
#include "SerialComm_win.h"

#include <QCollator>
#include <QLocale>

#include <iterator>

#include <windows.h>
// After windows.h, which they build on.
#include <devguid.h>
#include <setupapi.h>

QList<RegisteredPort> registeredPorts()
{
    QList<RegisteredPort> ports;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key)
        != ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = DWORD(std::size(name));
        wchar_t data[256];
        // Room kept for the terminating zero a value may lack.
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = ::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE *>(data),
                                            &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue; // a value too long for a COM name, or of another type: not a port
        data[dataBytes / sizeof(wchar_t)] = L'\0';
        const QString port = QString::fromWCharArray(data).trimmed();
        if (!port.isEmpty())
            ports.append({QString::fromWCharArray(name, int(nameLength)), port});
    }
    ::RegCloseKey(key);
    return ports;
}

QCollator portNameCollator()
{
    // COM names are numbers to Windows users, as Device Manager lists them: COM2 before COM10.
    // A fixed locale, because numeric order is the same in every language and the C locale
    // would compare the digits as text.
    QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

QStringList listSerialPorts()
{
    QStringList names;
    for (const RegisteredPort &port : registeredPorts()) {
        if (!names.contains(port.name, Qt::CaseInsensitive))
            names << port.name;
    }
    return sortPortNames(std::move(names));
}

PortsDeviceLookup withPortsDevice(const QString &name,
                                  const std::function<void(HDEVINFO devices, SP_DEVINFO_DATA &device)> &use)
{
    const HDEVINFO devices = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return PortsDeviceLookup::Unreadable;
    PortsDeviceLookup result = PortsDeviceLookup::NotThere;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; result == PortsDeviceLookup::NotThere && ::SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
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
        use(devices, device);
        result = PortsDeviceLookup::Found;
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return result;
}

QString describePort(const QString &name)
{
    // The device's friendly name, what Device Manager shows ("USB Serial Port (COM5)").
    QString found;
    withPortsDevice(name, [&](HDEVINFO devices, SP_DEVINFO_DATA &device) {
        wchar_t friendly[256] = {};
        if (!::SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                 reinterpret_cast<BYTE *>(friendly), sizeof friendly - sizeof(wchar_t),
                                                 nullptr))
            return;
        found = QString::fromWCharArray(friendly).trimmed();
        // The COM name is shown beside it anyway.
        const QString suffix = QStringLiteral(" (%1)").arg(name);
        if (found.endsWith(suffix, Qt::CaseInsensitive))
            found.chop(suffix.size());
    });
    return found;
}
