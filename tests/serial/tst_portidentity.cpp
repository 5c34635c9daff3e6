// How a port's device is known again after a drop: read from port trees of the test's own
// laid out as the kernel and udev lay them out, and the rules for "the same device".

#include "MachineRoot.h"
#include "PtyPair.h"
#include "serial/PortIdentity.h"
#include "TempTree.h"

#include <QTest>

namespace {

// Each value picks one branch of the switch in identify(), which builds that layout before the
// port is looked at.
enum class Layout {
    CdcAcm,      // class/tty/<node>/device is the USB interface
    UsbSerial,   // ... is the usb-serial port below it (FTDI, CH340, PL2303)
    UdevName,    // a udev rule's name in dev, leading to the node
    BuiltIn,     // a UART on the mainboard
    ByIdOnly,    // no sysfs, a by-id name only
    PtyLink,     // a simulator's link
    PtyByPath,   // the pty's own path
    Missing,     // nothing there
};

// Creates the parent folders first, so callers can name a deep path at once. The newline is added
// because sysfs attributes end with one; a reader has to trim it. Writing "0403" must report 5
// bytes, and a short write counts as failure.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
           && file.write(text + '\n') == text.size() + 1;
}

// Vendor and product are the same for every adapter made here, so a row in match_data() can differ
// only by serial number, interface or socket.
PortIdentity usb(const QString &serial, const QString &place = QStringLiteral("1-2"), const QString &interface = QStringLiteral("00"))
{
    PortIdentity id;
    id.kind = PortIdentity::Kind::Usb;
    id.vendor = QStringLiteral("0403");
    id.product = QStringLiteral("6001");
    id.serial = serial;
    id.interface = interface;
    id.usbPlace = place;
    return id;
}

// Path and device number stay fixed; only the inode and the change time can tell two of these
// links apart.
PortIdentity link(quint64 inode, qint64 changedNs)
{
    PortIdentity id;
    id.kind = PortIdentity::Kind::Link;
    id.where = QStringLiteral("/dev/pts/4");
    id.linkDevice = 42;
    id.linkInode = inode;
    id.linkChangedNs = changedNs;
    return id;
}

// For the kinds that are compared by one name or path and carry no USB or link details.
PortIdentity place(PortIdentity::Kind kind, const QString &where)
{
    PortIdentity id;
    id.kind = kind;
    id.where = where;
    return id;
}

} // namespace

class TestPortIdentity : public QObject
{
    Q_OBJECT

private slots:
    void identify_data();
    void identify();
    void match_data();
    void match();
};

void TestPortIdentity::identify_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<PortIdentity::Kind>("kind");
    QTest::addColumn<QString>("text"); // "<pty>" for the test's pseudo-terminal

    using K = PortIdentity::Kind;
    QTest::newRow("USB adapter, the tty on its interface") << Layout::CdcAcm << K::Usb << "0403:6001 serial QS1-0042";
    QTest::newRow("USB adapter, second port of a dual one") << Layout::UsbSerial << K::Usb << "0403:6010 serial FT2X interface 01";
    QTest::newRow("udev rule's name for the node") << Layout::UdevName << K::Usb << "0403:6001 serial QS1-0042";
    // The path is expected as the machine would show it, without the temporary folder that stands
    // before it in the test.
    QTest::newRow("port on the mainboard") << Layout::BuiltIn << K::Hardware << "the device at /sys/devices/pnp0/00:05";
    QTest::newRow("no sysfs, a by-id name") << Layout::ByIdOnly << K::ById << "usb-Quarvel_Shaker_QS1-if00-port0";
    // The pty's number is known only at run time, so identify() puts the real path in place of the
    // marker.
    QTest::newRow("simulator's link to a pty") << Layout::PtyLink << K::Link << "a link to <pty>";
    QTest::newRow("pty by its own path") << Layout::PtyByPath << K::None << "a device without identity";
    QTest::newRow("nothing there") << Layout::Missing << K::None << "a device without identity";
}

void TestPortIdentity::identify()
{
    QFETCH(Layout, layout);
    TempTree tree;
    PtyPair pty;
    // The usual port under test. UdevName and PtyByPath replace it; Missing keeps it and creates
    // nothing there.
    QString path = tree.path(QStringLiteral("dev/ttyX"));
    switch (layout) {
    case Layout::CdcAcm:
        // Only the serial number is given; the 0403:6001 of the expected text comes from the
        // defaults of addUsbTty.
        QVERIFY(tree.addUsbTty(QStringLiteral("ttyX"), {.serial = QStringLiteral("QS1-0042")}));
        // The node is a link to a pty, exactly as in the PtyLink layout. The sysfs entry alone
        // makes the difference, so it has to count before the link does.
        QVERIFY(tree.link(QStringLiteral("ttyX"), pty.slavePath()));
        break;
    // The facts lie on different levels: vendor, product and serial number on 1-4, the interface
    // number on 1-4:1.1, and the device link ends one level lower still, at ttyUSB1. Identifying
    // the port means climbing from there and collecting on the way.
    case Layout::UsbSerial: {
        const QString device = tree.path(QStringLiteral("sys/devices/pci0000:00/0000:00:14.0/usb1/1-4"));
        QVERIFY(writeFile(device + QStringLiteral("/idVendor"), "0403"));
        QVERIFY(writeFile(device + QStringLiteral("/idProduct"), "6010"));
        QVERIFY(writeFile(device + QStringLiteral("/serial"), "FT2X"));
        QVERIFY(writeFile(device + QStringLiteral("/1-4:1.1/bInterfaceNumber"), "01"));
        QVERIFY(writeFile(device + QStringLiteral("/1-4:1.1/ttyUSB1/port_number"), "0"));
        const QString entry = tree.path(QStringLiteral("sys/class/tty/ttyX"));
        QVERIFY(QDir().mkpath(entry));
        QVERIFY(QFile::link(device + QStringLiteral("/1-4:1.1/ttyUSB1"), entry + QStringLiteral("/device")));
        QVERIFY(tree.link(QStringLiteral("ttyX"), pty.slavePath()));
        break;
    }
    case Layout::UdevName:
        QVERIFY(tree.addUsbTty(QStringLiteral("ttyX"), {.serial = QStringLiteral("QS1-0042")}));
        QVERIFY(tree.link(QStringLiteral("ttyX"), pty.slavePath()));
        // This makes a chain, shaker to ttyX to the pty. The search has to stop at ttyX, the name
        // with a sysfs entry; followed to its end, the chain gives a pty this tree has no entry
        // for.
        QVERIFY(tree.link(QStringLiteral("shaker"), QStringLiteral("ttyX")));
        path = tree.path(QStringLiteral("dev/shaker"));
        break;
    case Layout::BuiltIn:
        QVERIFY(QDir().mkpath(tree.path(QStringLiteral("sys/devices/pnp0/00:05/tty/ttyX"))));
        // Here the class entry is itself a link into the devices tree, not a folder as in the
        // UsbSerial layout. The target is read from sys/class/tty, so two steps up reach sys.
        QVERIFY(QFile::link(QStringLiteral("../../devices/pnp0/00:05/tty/ttyX"), tree.path(QStringLiteral("sys/class/tty/ttyX"))));
        // Read from the real folder of ttyX: three steps up lead past tty and 00:05 to pnp0, then
        // down into 00:05 again. No USB attributes are found above it, so the device's path
        // becomes the identity.
        QVERIFY(QFile::link(QStringLiteral("../../../00:05"), tree.path(QStringLiteral("sys/devices/pnp0/00:05/tty/ttyX/device"))));
        QVERIFY(tree.link(QStringLiteral("ttyX"), pty.slavePath()));
        break;
    case Layout::ByIdOnly:
        QVERIFY(tree.link(QStringLiteral("ttyX"), pty.slavePath()));
        QVERIFY(QDir().mkpath(tree.path(QStringLiteral("dev/serial/by-id"))));
        // Two steps up from dev/serial/by-id is dev, so the link leads to ttyX. The port is found
        // by looking for the by-id name that points at it, and that name is preferred to the plain
        // link to the pty.
        QVERIFY(QFile::link(QStringLiteral("../../ttyX"), tree.path(QStringLiteral("dev/serial/by-id/usb-Quarvel_Shaker_QS1-if00-port0"))));
        break;
    case Layout::PtyLink:
        QVERIFY(tree.link(QStringLiteral("ttyX"), pty.slavePath()));
        break;
    case Layout::PtyByPath:
        // The real path outside the tree: no link whose renewal could be noticed, and no sysfs
        // entry, so no identity is expected.
        path = pty.slavePath();
        break;
    case Layout::Missing:
        break;
    }

    // Has to stand before identifyPort, which is given only the port's path and must look up sysfs
    // and by-id names in the test's tree, not the machine's.
    const UseMachineRoot root(tree.root());
    const PortIdentity id = identifyPort(path);
    QTEST(id.kind, "kind");
    QFETCH(QString, text);
    // replace() changes the fetched copy in place; a row without the marker is compared as
    // written.
    QCOMPARE(id.text(), text.replace(QStringLiteral("<pty>"), pty.slavePath()));
}

void TestPortIdentity::match_data()
{
    QTest::addColumn<PortIdentity>("before");
    QTest::addColumn<PortIdentity>("now");
    QTest::addColumn<PortMatch>("match");

    using K = PortIdentity::Kind;
    const QString serial = QStringLiteral("QS1-0042");
    QTest::newRow("same adapter") << usb(serial) << usb(serial) << PortMatch::Same;
    // With a serial number the socket does not count: 1-2 against 1-3 is still the same device.
    QTest::newRow("same adapter, moved to another socket") << usb(serial) << usb(serial, QStringLiteral("1-3")) << PortMatch::Same;
    QTest::newRow("another serial number") << usb(serial) << usb(QStringLiteral("QS1-0043")) << PortMatch::Other;
    QTest::newRow("another interface of the adapter")
        << usb(serial) << usb(serial, QStringLiteral("1-2"), QStringLiteral("01")) << PortMatch::Other;
    QTest::newRow("no serial number, same socket") << usb(QString()) << usb(QString()) << PortMatch::Same;
    // Without a serial number the socket is all that separates two adapters of one model, so the
    // move that was harmless above now means another device.
    QTest::newRow("no serial number, another socket") << usb(QString()) << usb(QString(), QStringLiteral("1-3")) << PortMatch::Other;
    // Unknown and not Other: an empty identity gives nothing to compare, so it does not prove that
    // a different device is there.
    QTest::newRow("adapter, then nothing known yet") << usb(serial) << PortIdentity() << PortMatch::Unknown;
    QTest::newRow("adapter, then a link") << usb(serial) << link(7, 100) << PortMatch::Unknown;
    // Same inode and same change time mean the link was never remade since the drop. That gets a
    // result of its own, because the link may have outlived what it led to.
    QTest::newRow("the old link") << link(7, 100) << link(7, 100) << PortMatch::OldLink;
    QTest::newRow("link made anew") << link(7, 100) << link(8, 200) << PortMatch::Same;
    // A file system may give a freed inode to the next link, so the inode alone would pass this
    // one off as the old link; the change time, 100 against 200, shows it is new.
    QTest::newRow("link made anew, inode reused") << link(7, 100) << link(7, 200) << PortMatch::Same;
    QTest::newRow("same by-id name") << place(K::ById, QStringLiteral("usb-A")) << place(K::ById, QStringLiteral("usb-A")) << PortMatch::Same;
    QTest::newRow("another by-id name") << place(K::ById, QStringLiteral("usb-A")) << place(K::ById, QStringLiteral("usb-B")) << PortMatch::Other;
    QTest::newRow("same built-in port")
        << place(K::Hardware, QStringLiteral("devices/pnp0/00:05")) << place(K::Hardware, QStringLiteral("devices/pnp0/00:05"))
        << PortMatch::Same;
    // Two empty identities are equal field by field, yet equality must not be taken for Same here.
    QTest::newRow("nothing known, ever") << PortIdentity() << PortIdentity() << PortMatch::Unknown;
}

void TestPortIdentity::match()
{
    QFETCH(PortIdentity, before);
    QFETCH(PortIdentity, now);
    QTEST(matchPort(before, now), "match");
}

QTEST_GUILESS_MAIN(TestPortIdentity)
#include "tst_portidentity.moc"
