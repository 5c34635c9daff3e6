#pragma once

#include <QString>
#include <QStringList>

// Serial ports this machine offers, named as under /dev (ttyUSB0, ttyACM0, ttyS0, or the
// name of a /dev symlink to a pseudo-terminal, as simulators and socat create them), or on
// Windows the COM names the drivers registered (COM1, COM5). How they are found is the
// platform's (PortLister_<platform>.cpp).
//
// On POSIX systems the tree under machineRoot() is read (MachineRoot_unix.h).
// Only ports an operator could actually use are listed: the empty ttyS placeholders the 8250
// driver registers on every PC are left out. Sorted with sortPortNames(), each name once.
QStringList listSerialPorts();

// What is behind a port, as its maker names it, to show beside the port's name: on POSIX the
// USB adapter's manufacturer and product from sysfs ("FTDI FT232R USB UART"), on Windows the
// device's friendly name ("USB Serial Port"). Empty where nothing says (a motherboard port, a
// pseudo-terminal). Windows asks the machine (SetupAPI).
QString describePort(const QString &name);

// A listed name as the operator reads it: on POSIX a name may hold bytes that are no UTF-8,
// kept whole in the listed name so that it opens its device, shown here as U+FFFD each.
QString readablePortName(const QString &name);

// The order the operator sees, as the platform's own tools show ports, case ignored. POSIX:
// collated for the user's locale, digits compared as text (so "COM10" comes before "COM3").
// Windows: numbers compared as numbers ("COM2" before "COM10"), whatever the locale.
QStringList sortPortNames(QStringList names);
