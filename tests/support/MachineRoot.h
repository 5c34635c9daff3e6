#pragma once

// The machine's root (MachineRoot_unix.h) on a test's own port tree while the guard lives; what
// it was before afterwards. POSIX only: Windows asks the machine itself.

#include "serial/MachineRoot_unix.h"

#include <QString>

class UseMachineRoot
{
public:
    explicit UseMachineRoot(const QString &root) : m_before(machineRoot()) { setMachineRoot(root); }
    ~UseMachineRoot() { setMachineRoot(m_before); }
    UseMachineRoot(const UseMachineRoot &) = delete;
    UseMachineRoot &operator=(const UseMachineRoot &) = delete;

private:
    QString m_before;
};
