#pragma once

#include <QString>

// POSIX systems: the root of the tree that holds the machine's dev and sys folders, "/" unless
// set. Everything of the link that looks at devices reads it: the path a port name leads to
// (<root>/dev/<name>), the ports listed and what is behind them (<root>/sys/class/tty), the
// identity a port is known by again and the stable names it is reached by. A test lays out a
// tree of its own and sets its root here, once for all of them.
QString machineRoot();
void setMachineRoot(const QString &root);

// `relative` below the machine's root, e.g. machinePath("dev/ttyUSB0").
QString machinePath(const QString &relative);
