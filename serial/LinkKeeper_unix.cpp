// How the keeper learns on POSIX systems that a port came back: the device folder and udev's
// stable names (by-id, by-path) watched for changes, the identity read from sysfs.

#include "LinkKeeper.h"

#include "MachineRoot_unix.h"
#include "PortIdentity_p.h"
#include "TComPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// The folders udev keeps stable names in, below the device folder.
const QStringList StableFolders{QStringLiteral("serial/by-id"), QStringLiteral("serial/by-path")};

} // namespace

QString LinkKeeper::findStableName() const
{
    const QString device = m_port->devicePath();
    const QString deviceFolder = QFileInfo(device).absolutePath();
    for (const QString &folder : StableFolders) {
        if (deviceFolder.endsWith(QLatin1Char('/') + folder))
            return {}; // the port's name is a stable name itself and followed as it is
    }
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    for (const QString &folder : StableFolders) {
        const QString link = linkLeadingTo(machinePath(QStringLiteral("dev/") + folder), target);
        if (!link.isEmpty())
            return link;
    }
    return {};
}

QString LinkKeeper::nameToTry() const
{
    if (m_stableName.isEmpty())
        return m_port->Port();
    // One hop: the node the name leads to (ttyUSB1), not what that node may lead to in turn.
    const QString node = QFileInfo(m_stableName).symLinkTarget();
    if (node.isEmpty())
        return m_port->Port();
    const QString cleaned = QDir::cleanPath(node);
    if (QFileInfo(cleaned).absolutePath() == QDir::cleanPath(QDir(machinePath(QStringLiteral("dev"))).absolutePath()))
        return QFileInfo(cleaned).fileName();
    return cleaned;
}

PortIdentity LinkKeeper::identify(const QString &name) const
{
    return identifyPort(m_port->devicePath(name));
}

bool LinkKeeper::leadsSomewhere(const QString &name) const
{
    return QFileInfo::exists(m_port->devicePath(name));
}

// A pseudo-terminal's node in /dev/pts is made when its pair is, with the change time of that
// moment, and keeps it while the pair lives (what is written changes only the access and
// modification times); a pair given out anew under the number has a node of its own. The time
// comes from the kernel's coarse clock (a tick of a few ms), so a pair that lived less than a
// tick and whose number went straight to another would look the same; a line in use lives far
// longer.
void LinkKeeper::rememberOpenedNode()
{
    struct stat st{};
    if (!m_port->Connected() || ::fstat(int(m_port->Handle()), &st) < 0 || !S_ISCHR(st.st_mode)) {
        m_openedNode = {};
        return;
    }
    m_openedNode = {quint64(st.st_rdev), quint64(st.st_ino), qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

bool LinkKeeper::leadsToOpenedNode(const QString &name) const
{
    struct stat st{};
    if (m_openedNode == OpenedNode{} || ::stat(QFile::encodeName(m_port->devicePath(name)).constData(), &st) < 0
        || !S_ISCHR(st.st_mode))
        return false;
    return m_openedNode
           == OpenedNode{quint64(st.st_rdev), quint64(st.st_ino), qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

void LinkKeeper::watchForReturn()
{
    QStringList folders{QFileInfo(m_port->devicePath()).absolutePath()};
    if (!m_stableName.isEmpty()) {
        const QString stableFolder = QFileInfo(m_stableName).absolutePath();
        // udev removes the stable folders with the last adapter; their parent sees them return.
        folders << stableFolder << QFileInfo(stableFolder).absolutePath();
    }
    const QStringList watched = m_watcher.directories();
    QStringList add;
    for (const QString &folder : folders) {
        if (!watched.contains(folder) && !add.contains(folder) && QFileInfo(folder).isDir())
            add << folder;
    }
    if (!add.isEmpty())
        m_watcher.addPaths(add);
}

void LinkKeeper::stopWatching()
{
    const QStringList watched = m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
}
