/*
 * Judges by stored facts alone, opening nothing, whether a port still has the device it had
 * before, and words an identity for messages. The kind decides which fields count in both.
 */
#include "PortIdentity.h"

PortMatch matchPort(const PortIdentity &before, const PortIdentity &now)
{
    using Kind = PortIdentity::Kind;
    // Differing kinds give Unknown, not Other: an adapter only half back may read as None or ById
    // before its Usb facts appear, and the keeper then just goes on waiting.
    if (before.kind == Kind::None || now.kind != before.kind)
        return PortMatch::Unknown;
    switch (before.kind) {
    case Kind::Usb: {
        // Two adapters of one model without serial numbers differ only in where they are
        // plugged in; one moved to another socket is not taken for the same.
        const bool same = before.vendor == now.vendor && before.product == now.product && before.serial == now.serial
                          && before.interface == now.interface && before.portNumber == now.portNumber
                          && (!before.serial.isEmpty() || before.usbPlace == now.usbPlace);
        // With serial A1, a move from 1-2 to 1-3 is still Same; with an empty serial it is Other.
        return same ? PortMatch::Same : PortMatch::Other;
    }
    case Kind::ById:
    case Kind::Hardware:
    case Kind::Instance:
    case Kind::Driver:
        return before.where == now.where ? PortMatch::Same : PortMatch::Other;
    case Kind::Link: {
        // Reversed against the other kinds: three equal values mean the old link still stands,
        // while one difference, such as a new inode, gives Same wherever the link leads.
        const bool oldLink = before.linkDevice == now.linkDevice && before.linkInode == now.linkInode
                             && before.linkChangedNs == now.linkChangedNs;
        return oldLink ? PortMatch::OldLink : PortMatch::Same;
    }
    case Kind::None:
        break;
    }
    return PortMatch::Unknown;
}

QString PortIdentity::text() const
{
    switch (kind) {
    case Kind::Usb: {
        QString out = vendor + QLatin1Char(':') + product;
        out += serial.isEmpty() ? QStringLiteral(" without serial number at USB %1").arg(usbPlace)
                                : QStringLiteral(" serial %1").arg(serial);
        // Interface 00 and port 0 are left out of the text, though matchPort() still compares
        // them.
        if (!interface.isEmpty() && interface != QLatin1String("00"))
            out += QStringLiteral(" interface %1").arg(interface);
        if (!portNumber.isEmpty() && portNumber != QLatin1String("0"))
            out += QStringLiteral(" port %1").arg(portNumber);
        return out;
    }
    case Kind::ById:
        return where;
    case Kind::Hardware:
        return QStringLiteral("the device at /sys/%1").arg(where);
    case Kind::Link:
        return QStringLiteral("a link to %1").arg(where);
    case Kind::Instance:
        return QStringLiteral("the device %1").arg(where);
    case Kind::Driver:
        return QStringLiteral("the driver device %1").arg(where);
    case Kind::None:
        break;
    }
    return QStringLiteral("a device without identity");
}
