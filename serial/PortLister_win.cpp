// The machine's COM ports on Windows, as the registry lists the present ones. Read again each
// time the list opens, so an adapter plugged in meanwhile is there.

#include "PortLister.h"
#include "SerialComm_win.h"

#include <QCollator>
#include <QLocale>

#include <iterator>

#include <windows.h>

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

QStringList listSerialPorts(const QString &rootDir)
{
    Q_UNUSED(rootDir); // the registry is the machine's own
    QStringList names;
    for (const RegisteredPort &port : registeredPorts()) {
        if (!names.contains(port.name, Qt::CaseInsensitive))
            names << port.name;
    }
    return sortPortNames(std::move(names));
}
