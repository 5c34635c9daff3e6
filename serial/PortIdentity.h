#pragma once

#include <QString>

// What tells the device behind a port name from another one that takes the name later: after
// a drop, a node of the same name may be another adapter, or a pseudo-terminal number that
// another program was given. Read without opening anything.
//
// The facts are the platform's (read in PortIdentity_<platform>.cpp); telling two identities
// apart (matchPort) and naming one (text) are the same everywhere. On POSIX systems they are
// read in the tree under machineRoot() (MachineRoot_unix.h).
struct PortIdentity
{
    enum class Kind {
        None,     // nothing known tells this device from another (a pty opened by its path)
        Usb,      // a USB adapter, as sysfs describes it
        ById,     // only known by its /dev/serial/by-id name (udev's, made from the same facts)
        Hardware, // a port built into the machine or on a card: its place in sysfs
        Link,     // a link to a pseudo-terminal, as a simulator or socat publishes a line
        Instance, // Windows: the Plug and Play device whose PortName is the COM name
        Driver,   // Windows: the driver's device the registry lists for it, where no device names it
    };
    Kind kind = Kind::None;

    // Usb: the adapter's USB device and the interface (and port, for adapters with several
    // on one interface) the tty belongs to. usbPlace is where it is plugged in ("1-2.3"),
    // which tells apart adapters that have no serial number.
    QString vendor;
    QString product;
    QString serial;
    QString interface;
    QString portNumber;
    QString usbPlace;

    // ById: the by-id name. Hardware: the device's folder below sys ("devices/pnp0/00:05").
    // Link: where the link led, as written. Instance: the device instance ID
    // ("FTDIBUS\VID_0403+PID_6001+A10KX3Y2A\0000"). Driver: the driver's device ("\Device\VCP0").
    QString where;

    // Link: the link itself, not what it leads to. A publisher makes its link anew when it
    // starts, which gives it another inode or at least a new change time.
    quint64 linkDevice = 0;
    quint64 linkInode = 0;
    qint64 linkChangedNs = 0;

    // For the operator: "0403:6001 serial A10KX3Y2", "1a86:7523 without serial number at USB
    // 1-3", "usb-FTDI_FT232R_A10KX3Y2-if00-port0", "the device FTDIBUS\VID_0403+…\0000", ...
    QString text() const;
};

// The identity of the device at `path` (the port's device path) as the machine shows it now.
PortIdentity identifyPort(const QString &path);

enum class PortMatch {
    Same,    // the device the link was opened on
    Other,   // known to be another device
    Unknown, // nothing there yet to tell it by (gone, or only half back)
    OldLink, // the very link from before: what it leads to may be anyone's now
};

// Whether `now` is the device that was `before`. Devices without an identity never match.
PortMatch matchPort(const PortIdentity &before, const PortIdentity &now);
