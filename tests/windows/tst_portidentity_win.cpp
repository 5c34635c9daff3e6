// A COM port's identity on Windows (serial/PortIdentity_win.cpp), read as the link keeper reads
// it, in the build's Wine prefix: COM5 to COM8 are mapped there, COM9 and up are not. Wine's
// ports are no Plug and Play devices, so the Ports devices an adapter's driver would install
// are made here, in the prefix's registry, for as long as a test needs them.

#include "serial/PortIdentity.h"
#include "UnderWine_win.h"

#include <QTest>

#include <iterator>

#include <windows.h>
// After windows.h, which they build on.
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

namespace {

const QString Unmapped = QStringLiteral("COM9");

// The driver's device the registry lists for a present COM port.
QString registeredDevice(const QString &name)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key)
        != ERROR_SUCCESS)
        return {};
    QString device;
    for (DWORD i = 0; device.isEmpty(); ++i) {
        wchar_t value[256];
        DWORD valueLength = DWORD(std::size(value));
        wchar_t data[256] = {};
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        if (::RegEnumValueW(key, i, value, &valueLength, nullptr, nullptr, reinterpret_cast<BYTE *>(data), &dataBytes)
            != ERROR_SUCCESS)
            break;
        if (QString::fromWCharArray(data).compare(name, Qt::CaseInsensitive) == 0)
            device = QString::fromWCharArray(value, int(valueLength));
    }
    ::RegCloseKey(key);
    return device;
}

// A present device of the Ports class whose PortName is the given COM name, as the driver of a
// USB adapter installs one, made in the build's Wine prefix for as long as this object lives.
class PortsDevice
{
public:
    explicit PortsDevice(const QString &portName) { make(portName); }
    ~PortsDevice()
    {
        remove();
        if (m_set != INVALID_HANDLE_VALUE)
            ::SetupDiDestroyDeviceInfoList(m_set);
    }
    PortsDevice(const PortsDevice &) = delete;
    PortsDevice &operator=(const PortsDevice &) = delete;

    bool made() const { return !m_instanceId.isEmpty(); }
    QString instanceId() const { return m_instanceId; }
    QString why() const { return m_why; }

    // Those a run that did not end left in the prefix (their IDs are ROOT\PORTS\nnnn).
    static void removeLeftovers()
    {
        const HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, L"ROOT", nullptr, 0);
        if (set == INVALID_HANDLE_VALUE)
            return;
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
            wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
            if (::SetupDiGetDeviceInstanceIdW(set, &device, id, DWORD(std::size(id)), nullptr)
                && QString::fromWCharArray(id).startsWith(QLatin1String("ROOT\\PORTS\\"), Qt::CaseInsensitive))
                ::SetupDiRemoveDevice(set, &device);
        }
        ::SetupDiDestroyDeviceInfoList(set);
    }

    bool remove()
    {
        if (!m_registered)
            return true;
        m_registered = false;
        if (!::SetupDiRemoveDevice(m_set, &m_device)) {
            failed("SetupDiRemoveDevice");
            return false;
        }
        return true;
    }

private:
    void make(const QString &portName)
    {
        m_set = ::SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
        if (m_set == INVALID_HANDLE_VALUE)
            return failed("SetupDiCreateDeviceInfoList");
        m_device.cbSize = sizeof m_device;
        if (!::SetupDiCreateDeviceInfoW(m_set, L"PORTS", &GUID_DEVCLASS_PORTS, nullptr, nullptr, DICD_GENERATE_ID,
                                        &m_device))
            return failed("SetupDiCreateDeviceInfo");
        if (!::SetupDiRegisterDeviceInfo(m_set, &m_device, 0, nullptr, nullptr, nullptr))
            return failed("SetupDiRegisterDeviceInfo");
        m_registered = true;
        const HKEY key = ::SetupDiCreateDevRegKeyW(m_set, &m_device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        if (key == INVALID_HANDLE_VALUE)
            return failed("SetupDiCreateDevRegKey");
        const std::wstring name = portName.toStdWString();
        const LONG written = ::RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE *>(name.c_str()),
                                              DWORD((name.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
        if (written != ERROR_SUCCESS)
            return failed("RegSetValueEx", written);
        wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
        if (!::SetupDiGetDeviceInstanceIdW(m_set, &m_device, id, DWORD(std::size(id)), nullptr))
            return failed("SetupDiGetDeviceInstanceId");
        m_instanceId = QString::fromWCharArray(id);
    }

    void failed(const char *what, DWORD error = ::GetLastError())
    {
        m_why = QStringLiteral("%1 failed (Error: %2)").arg(QLatin1String(what)).arg(error);
    }

    HDEVINFO m_set = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA m_device{};
    bool m_registered = false;
    QString m_instanceId;
    QString m_why;
};

} // namespace

class tst_PortIdentityWin : public QObject
{
    Q_OBJECT

private slots:
    void portIdentity();
};

// A port is known by its device instance ID where a Ports device names it, as an adapter's
// driver installs one; by its driver's device where none does (Wine's ports). Either way the same
// port is known the same each time, and two ports apart.
void tst_PortIdentityWin::portIdentity()
{
    const QString com7 = QStringLiteral("COM7");
    const QString com8 = QStringLiteral("COM8");
    if (underWine())
        PortsDevice::removeLeftovers();
    const PortIdentity first = identifyPort(com7);
    QCOMPARE(first.kind, PortIdentity::Kind::Driver);
    QCOMPARE(matchPort(first, identifyPort(com7)), PortMatch::Same);
    QCOMPARE(matchPort(first, identifyPort(com8)), PortMatch::Other);
    if (!underWine())
        QSKIP("Ports devices of its own are made in the build's Wine prefix only");

    // Wine's ports are no devices: each is known by the driver's device the registry lists.
    QCOMPARE(identifyPort(com7).where, registeredDevice(com7));

    PortsDevice adapter(com7);
    QVERIFY2(adapter.made(), qPrintable(adapter.why()));
    QVERIFY(!adapter.instanceId().isEmpty());
    const PortIdentity asDevice = identifyPort(com7);
    QCOMPARE(asDevice.kind, PortIdentity::Kind::Instance);
    QCOMPARE(asDevice.text(), QStringLiteral("the device ") + adapter.instanceId());
    QCOMPARE(asDevice.where, adapter.instanceId());
    QCOMPARE(matchPort(asDevice, identifyPort(QStringLiteral("\\\\.\\com7"))), PortMatch::Same);

    PortsDevice another(com8);
    QVERIFY2(another.made(), qPrintable(another.why()));
    QCOMPARE(identifyPort(com8).where, another.instanceId());
    QVERIFY(another.instanceId() != adapter.instanceId());
    QCOMPARE(matchPort(asDevice, identifyPort(com8)), PortMatch::Other);

    // A Ports device naming a COM port that is not present makes no identity.
    PortsDevice absent(Unmapped);
    QVERIFY2(absent.made(), qPrintable(absent.why()));
    QCOMPARE(identifyPort(Unmapped).kind, PortIdentity::Kind::None);

    // Its device removed, the port is known by its driver's device again.
    QVERIFY2(adapter.remove(), qPrintable(adapter.why()));
    QCOMPARE(identifyPort(com7).where, first.where);
    QCOMPARE(identifyPort(com7).kind, PortIdentity::Kind::Driver);
}

QTEST_GUILESS_MAIN(tst_PortIdentityWin)
#include "tst_portidentity_win.moc"
