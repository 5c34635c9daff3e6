/*
 * Checks which serial ports the lister offers, in what order, and how it describes the device
 * behind one. initTestCase builds a single fake tree and lists it once into m_listed; the tests of
 * the listing only read that result, so a port added to the tree also has to appear in the
 * expected order. The missing-tree and description tests point the machine root elsewhere for
 * their own calls. The pty and a descriptor on its slave are held as members, because links in the
 * tree count only while their target is alive.
 */
#include "fd/FileName_unix.h"
#include "fd/UniqueFd.h"
#include "MachineRoot.h"
#include "PortNameOrder.h"
#include "PtyPair.h"
#include "serial/PortLister.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// The lister runs against a fake sysfs/dev tree. Virtual ports point at real pty slaves,
// because only a live /dev/pts/N counts as one.
class tst_PortLister : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before the members are destroyed, so the link is gone by the time m_root removes its
    // folder.
    void cleanupTestCase() { ::unlink(oddLink().constData()); }

    void listsOnlyUsablePorts_data();
    void listsOnlyUsablePorts();
    void listsInOperatorOrder();
    void missingTreeListsNothing();

    void describesWhatIsBehind_data();
    void describesWhatIsBehind();

    void sortPortNames_data();
    void sortPortNames();

private:
    // None leaves out the device link altogether, as for a virtual console; the other values write
    // a device folder with a driver link in it.
    enum class Driver { None, Resolving, Dangling };
    // A null type means that no type attribute is written, which is a case of its own and not the
    // same as an empty one. With node false there is an entry in sysfs but nothing in dev.
    void addTty(const QString &name, Driver driver, const QString &driverName = {},
                const QByteArray &type = {}, bool node = true);
    void addLink(const QString &path, const QString &target);
    void addFile(const QString &path);
    QString path(const QString &relative) const { return m_root.filePath(relative); }
    // The temporary folder goes by Qt's names, which cannot reach this one: removed by itself.
    QByteArray oddLink() const { return QFile::encodeName(path(QStringLiteral("dev"))) + "/sim\xe4"; }

    QTemporaryDir m_root;
    PtyPair m_pty;
    UniqueFd m_slaveFd; // held for the whole run: /dev/stdin's target must stay open
    // Filled once by initTestCase; the tests must leave it as it is, since they share it.
    QStringList m_listed;
};

void tst_PortLister::addFile(const QString &relative)
{
    QVERIFY(QDir().mkpath(QFileInfo(path(relative)).absolutePath()));
    QFile file(path(relative));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// The target is stored as given and not checked, so it may be relative or lead nowhere. A relative
// one is read from the link's own folder: "sim0" in dev/sim1 means dev/sim0.
void tst_PortLister::addLink(const QString &relative, const QString &target)
{
    QVERIFY(QDir().mkpath(QFileInfo(path(relative)).absolutePath()));
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(relative)).constData()), 0);
}

// Lays an entry out as sysfs does: class/tty/<name>/device links to the device, whose driver
// link names the driver.
void tst_PortLister::addTty(const QString &name, Driver driver, const QString &driverName,
                            const QByteArray &type, bool node)
{
    const QString entry = QStringLiteral("sys/class/tty/") + name;
    QVERIFY(QDir().mkpath(path(entry)));
    if (driver != Driver::None) {
        const QString device = QStringLiteral("sys/devices/") + name + QStringLiteral("-dev");
        QVERIFY(QDir().mkpath(path(device)));
        // Read from sys/class/tty/ttyS0, three steps up reach sys, so the target is
        // sys/devices/ttyS0-dev.
        addLink(entry + QStringLiteral("/device"), QStringLiteral("../../../devices/") + name + QStringLiteral("-dev"));
        if (driver == Driver::Resolving)
            QVERIFY(QDir().mkpath(path(QStringLiteral("sys/bus/drivers/") + driverName)));
        // Two steps up from the device folder is sys. The last part of the target is the driver's
        // name, which the 8250 cases depend on.
        addLink(device + QStringLiteral("/driver"), QStringLiteral("../../bus/drivers/") + driverName);
    }
    // isNull and not isEmpty: the default argument is null and writes no file.
    if (!type.isNull()) {
        QFile attribute(path(entry + QStringLiteral("/type")));
        QVERIFY(attribute.open(QIODevice::WriteOnly));
        attribute.write(type);
    }
    // The node is a plain file, since a test cannot count on the right to make device nodes.
    // Anything that opens it as a serial port is refused.
    if (node)
        addFile(QStringLiteral("dev/") + name);
}

void tst_PortLister::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY2(m_pty.isValid(), "no pseudo-terminal available");
    const QString pts = m_pty.slavePath();

    addTty(QStringLiteral("ttyUSB0"), Driver::Resolving, QStringLiteral("ftdi_sio"));
    addTty(QStringLiteral("ttyACM0"), Driver::Resolving, QStringLiteral("cdc_acm"));
    addTty(QStringLiteral("ttyS0"), Driver::Resolving, QStringLiteral("serial8250"), "4\n");
    // Differs from ttyS0 in the type attribute only, 0 against 4, and that alone must keep it off
    // the list.
    addTty(QStringLiteral("ttyS1"), Driver::Resolving, QStringLiteral("serial8250"), "0\n");
    addTty(QStringLiteral("ttyS2"), Driver::Dangling, QStringLiteral("serial8250"), "0\n");
    // No type attribute and a node that is no serial device: the driver cannot vouch for it.
    addTty(QStringLiteral("ttyS3"), Driver::Resolving, QStringLiteral("serial8250"));
    // Like ttyS3 it has no type attribute and a plain file as node; only the driver's name
    // differs. It is listed, which shows that the extra check is limited to serial8250.
    addTty(QStringLiteral("ttyS4"), Driver::Resolving, QStringLiteral("serial"));
    addTty(QStringLiteral("tty1"), Driver::None);
    addTty(QStringLiteral("ttyUSB1"), Driver::Resolving, QStringLiteral("ftdi_sio"), {}, false);
    // No node is made here, because the next line puts a link under the same name and symlink
    // fails on a name that exists.
    addTty(QStringLiteral("ttyUSB9"), Driver::Resolving, QStringLiteral("pl2303"), {}, false);
    addLink(QStringLiteral("dev/ttyUSB9"), pts);

    addLink(QStringLiteral("dev/sim0"), pts);
    // A chain, sim1 to sim0 to the pty: the lister has to follow it to the end and still offer the
    // name sim1.
    addLink(QStringLiteral("dev/sim1"), QStringLiteral("sim0"));
    addLink(QStringLiteral("dev/gone"), QStringLiteral("/dev/pts/does-not-exist"));
    addFile(QStringLiteral("dev/plain.txt"));
    addLink(QStringLiteral("dev/notatty"), QStringLiteral("plain.txt"));
    // Leads to a node that is listed under its own name already, so the alias must not add a
    // second entry for one device.
    addLink(QStringLiteral("dev/modem"), QStringLiteral("ttyUSB0"));
    // Leads to the same live pty as sim0, so only its place in a subfolder keeps it out.
    addLink(QStringLiteral("dev/serial/by-id/usb-sim"), pts);
    for (const char *name : {"COM3", "COM10", "com2", "COM1"})
        addLink(QStringLiteral("dev/") + QLatin1String(name), pts);
    // A name that is no UTF-8 (Latin-1 "sim\xe4"), as an old script may make it.
    QCOMPARE(::symlink(QFile::encodeName(pts).constData(), oddLink().constData()), 0);

    // Like /dev/stdin of a panel started from a terminal.
    m_slaveFd.reset(::open(QFile::encodeName(pts).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    QVERIFY(m_slaveFd.valid());
    // The link ends at the same live pty as sim0. What must rule it out is the way there, through
    // the process's own descriptors, and that can be tested only while the descriptor is open.
    addLink(QStringLiteral("dev/stdin"), QStringLiteral("/proc/self/fd/") + QString::number(m_slaveFd.get()));

    // Set after the whole tree stands, and needed only for the one listing below.
    const UseMachineRoot root(m_root.path());
    m_listed = listSerialPorts();
}

void tst_PortLister::listsOnlyUsablePorts_data()
{
    QTest::addColumn<QString>("name");
    // A count and not a yes or no, so that a port found in two ways and listed twice is noticed.
    QTest::addColumn<int>("occurrences");

    QTest::newRow("USB adapter") << "ttyUSB0" << 1;
    QTest::newRow("ACM modem") << "ttyACM0" << 1;
    QTest::newRow("8250 port with a UART") << "ttyS0" << 1;
    QTest::newRow("8250 placeholder") << "ttyS1" << 0;
    QTest::newRow("8250 placeholder, driver link dangling") << "ttyS2" << 0;
    QTest::newRow("8250 port without type attribute the driver disowns") << "ttyS3" << 0;
    QTest::newRow("ttyS of another driver is not probed") << "ttyS4" << 1;
    QTest::newRow("virtual console without device") << "tty1" << 0;
    QTest::newRow("sysfs entry without /dev node") << "ttyUSB1" << 0;
    // Qualifies twice, by its driver in sysfs and as a link to a live pty, yet has to appear once.
    QTest::newRow("hardware name whose node links to a pty, once") << "ttyUSB9" << 1;
    QTest::newRow("link to a pty") << "sim0" << 1;
    // The expected name goes through the same conversion from raw bytes that file names need here;
    // decoded as ordinary UTF-8, the byte \xe4 would be lost and the name would not match.
    QTest::newRow("link to a pty, its name no UTF-8") << fileNameFromBytes("sim\xe4") << 1;
    QTest::newRow("chain of links to a pty") << "sim1" << 1;
    QTest::newRow("dangling link") << "gone" << 0;
    QTest::newRow("link to a regular file") << "notatty" << 0;
    QTest::newRow("regular file in dev") << "plain.txt" << 0;
    QTest::newRow("alias of a hardware node") << "modem" << 0;
    QTest::newRow("link below a subdirectory of dev") << "usb-sim" << 0;
    QTest::newRow("process descriptor link to a terminal") << "stdin" << 0;
}

void tst_PortLister::listsOnlyUsablePorts()
{
    QFETCH(QString, name);
    QFETCH(int, occurrences);
    QCOMPARE(m_listed.count(name), occurrences);
}

void tst_PortLister::listsInOperatorOrder()
{
    // The whole list is compared, so an unexpected port fails here even if no row above names it.
    // COM10 stands before com2 because digits are compared as text and case is ignored.
    const QStringList expected{
        "COM1", "COM10", "com2", "COM3", "sim0", "sim1", fileNameFromBytes("sim\xe4"),
        "ttyACM0", "ttyS0", "ttyS4", "ttyUSB0", "ttyUSB9",
    };
    QCOMPARE(m_listed, expected);
}

void tst_PortLister::missingTreeListsNothing()
{
    // A folder that was never created: the lister must return an empty list, not fail.
    const UseMachineRoot root(m_root.filePath(QStringLiteral("no-such-root")));
    QCOMPARE(listSerialPorts(), QStringList());
}

void tst_PortLister::describesWhatIsBehind_data()
{
    QTest::addColumn<QString>("layout"); // acm, usb-serial, motherboard, none
    QTest::addColumn<QString>("manufacturer"); // none written when empty
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cdc_acm: the interface's parent names maker and product")
        << "acm" << "STMicroelectronics" << "STM32 Virtual ComPort" << "STMicroelectronics STM32 Virtual ComPort";
    QTest::newRow("usb-serial driver: a port folder below the interface")
        << "usb-serial" << "FTDI" << "FT232R USB UART" << "FTDI FT232R USB UART";
    // The maker is put in front only if the product does not begin with it; otherwise the name
    // would be shown twice.
    QTest::newRow("a product that names its maker already")
        << "usb-serial" << "Prolific Technology Inc." << "Prolific Technology Inc. USB-Serial Controller"
        << "Prolific Technology Inc. USB-Serial Controller";
    QTest::newRow("a product without a maker") << "acm" << "" << "USB Serial" << "USB Serial";
    // The text rests on the product: a maker alone gives an empty description, while a product
    // alone, as in the row above, is shown.
    QTest::newRow("a maker without a product says nothing") << "acm" << "QinHeng Electronics" << "" << "";
    QTest::newRow("a motherboard port") << "motherboard" << "" << "" << "";
    QTest::newRow("no sysfs entry (a simulator's link)") << "none" << "" << "" << "";
}

void tst_PortLister::describesWhatIsBehind()
{
    QFETCH(QString, layout);
    QFETCH(QString, manufacturer);
    QFETCH(QString, product);
    // Each row gets a fresh tree of its own, so attributes of one row cannot show up in the next
    // and m_root stays as it was listed.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Creates no folders: the mkpath of the device below has to come first, which makes the USB
    // device's folder as a parent. The rows with text to write use the two USB layouts, so that
    // folder is there.
    const auto write = [&root](const QString &relative, const QString &text) {
        QFile file(root.filePath(relative));
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8() + '\n') > 0;
    };
    const QString usbDevice = QStringLiteral("sys/devices/pci0000:00/0000:00:14.0/usb1/1-2");
    // Both USB layouts keep maker and product on 1-2. The device link ends one level below it for
    // acm and two levels below for usb-serial, so the search upwards cannot rely on a fixed number
    // of steps.
    const QString interface = usbDevice + QStringLiteral("/1-2:1.0");
    QString device;
    if (layout == QLatin1String("acm"))
        device = interface;
    else if (layout == QLatin1String("usb-serial"))
        device = interface + QStringLiteral("/ttyUSB0");
    else if (layout == QLatin1String("motherboard"))
        device = QStringLiteral("sys/devices/platform/serial8250");
    // Stays empty for the layout "none": no sysfs entry is written, and the description has to
    // come out empty.
    if (!device.isEmpty()) {
        QVERIFY(QDir(root.path()).mkpath(device));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("sys/class/tty/ttyX0")));
        QVERIFY(QFile::link(root.filePath(device), root.filePath(QStringLiteral("sys/class/tty/ttyX0/device"))));
        if (!manufacturer.isEmpty())
            QVERIFY(write(usbDevice + QStringLiteral("/manufacturer"), manufacturer));
        if (!product.isEmpty())
            QVERIFY(write(usbDevice + QStringLiteral("/product"), product));
    }
    const UseMachineRoot machine(root.path());
    QTEST(describePort(QStringLiteral("ttyX0")), "expected");
}

void tst_PortLister::sortPortNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    // The first difference is the fourth character, 1 against 3, so COM10 comes first although 10
    // is the larger number.
    QTest::newRow("digits compared as text") << QStringList{"COM3", "COM10"} << QStringList{"COM10", "COM3"};
    QTest::newRow("case ignored") << QStringList{"COM3", "com2", "COM1"} << QStringList{"COM1", "com2", "COM3"};
    QTest::newRow("device families") << QStringList{"ttyUSB0", "ttyS0", "ttyACM1", "ttyACM0"}
                                     << QStringList{"ttyACM0", "ttyACM1", "ttyS0", "ttyUSB0"};
    QTest::newRow("same name but case, upper first given")
        << QStringList{"COM1", "com1"} << QStringList{"COM1", "com1"};
    // Together with the row above: names equal but for case come out upper case first, whichever
    // was given first, so the order does not depend on how the folder was read.
    QTest::newRow("same name but case, lower first given")
        << QStringList{"com1", "COM1"} << QStringList{"COM1", "com1"};
    QTest::newRow("nothing") << QStringList{} << QStringList{};
}

// The same order whatever the operator's locale: the C locale takes a plain comparison, the
// others the full collation, where numeric mode would reorder the digits.
void tst_PortLister::sortPortNames()
{
    verifyPortOrder();
}

QTEST_GUILESS_MAIN(tst_PortLister)
#include "tst_portlister.moc"
