// How the keeper learns on Windows that a port came back: a COM name belongs to one device
// (Windows gives a USB adapter the same name each time it is plugged into the same socket, or
// everywhere when it has a serial number), so the name is followed as it is, and the retry
// timer looks for it in the registry's list of present ports every RetryMs.

#include "LinkKeeper.h"

#include "PortLister.h"
#include "TComPort.h"

QString LinkKeeper::findStableName() const
{
    return {};
}

QString LinkKeeper::nameToTry() const
{
    return m_port->Port();
}

PortIdentity LinkKeeper::identify(const QString &name) const
{
    return identifyPort(name);
}

bool LinkKeeper::leadsSomewhere(const QString &name) const
{
    return listSerialPorts().contains(name, Qt::CaseInsensitive);
}

void LinkKeeper::watchForReturn() {}

void LinkKeeper::stopWatching() {}

// A COM name leads to its device and nothing else: no link to a pseudo-terminal to tell apart.
void LinkKeeper::rememberOpenedNode() {}

bool LinkKeeper::leadsToOpenedNode(const QString &) const
{
    return false;
}
