// What tells a COM port's device on Windows: the driver's device name that the registry's list
// of present ports gives for the COM name ("\Device\Serial0" for a built-in UART,
// "\Device\VCP0" or "\Device\Silabser0" for USB adapters). A port that is not present has none.

#include "PortIdentity.h"

#include <iterator>

#include <windows.h>

PortIdentity identifyPort(const QString &rootDir, const QString &path)
{
    Q_UNUSED(rootDir);
    PortIdentity id;
    const QString port = path.section(QLatin1Char('\\'), -1);
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key)
        != ERROR_SUCCESS)
        return id;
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
        if (QString::fromWCharArray(data).trimmed().compare(port, Qt::CaseInsensitive) == 0) {
            id.kind = PortIdentity::Kind::Hardware;
            id.where = QString::fromWCharArray(name, int(nameLength));
            break;
        }
    }
    ::RegCloseKey(key);
    return id;
}

QString linkLeadingTo(const QString &folder, const QString &node)
{
    Q_UNUSED(folder);
    Q_UNUSED(node);
    return {}; // no links to follow: COM names are the system's own
}
