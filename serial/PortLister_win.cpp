// The machine's COM ports on Windows: the values under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM,
// which every serial driver (built-in UARTs, USB adapters, virtual pairs) fills in while its
// port is there, and which Wine fills in for the ports it maps. Read again each time the list
// opens, so an adapter plugged in meanwhile is there.

#include "PortLister.h"

#include <QCollator>

#include <algorithm>

#include <windows.h>

namespace {

QStringList registeredPorts()
{
    QStringList ports;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key)
        != ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = DWORD(std::size(name));
        wchar_t data[256];
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = ::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE *>(data),
                                            &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        data[dataBytes / sizeof(wchar_t)] = L'\0';
        const QString port = QString::fromWCharArray(data).trimmed();
        if (!port.isEmpty() && !ports.contains(port, Qt::CaseInsensitive))
            ports << port;
    }
    ::RegCloseKey(key);
    return ports;
}

} // namespace

QStringList listSerialPorts(const QString &rootDir)
{
    Q_UNUSED(rootDir); // the registry is the machine's own
    // COM names are numbers to Windows users: COM2 comes before COM10.
    QStringList ports = registeredPorts();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::sort(ports.begin(), ports.end(), [&collator](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return ports;
}
