/*
 * Keeps one process-wide root path and joins relative names to it; a new root affects later calls
 * only.
 */
#include "MachineRoot_unix.h"

#include <QDir>

namespace {

QString &root()
{
    static QString path = QStringLiteral("/");
    return path;
}

} // namespace

QString machineRoot()
{
    return root();
}

void setMachineRoot(const QString &path)
{
    root() = path;
}

QString machinePath(const QString &relative)
{
    return QDir(root()).filePath(relative);
}
