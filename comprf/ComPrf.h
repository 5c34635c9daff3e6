#pragma once

#include <QString>

class TComPort;

// The one way commands reach the shaker controller: opens the link if it is closed, then
// writes strCmd followed by CR LF. Throws EComPort when the link cannot be opened or the
// write fails; the caller's handler ends and the error report shows it.
void SendCommand(TComPort &port, const QString &strCmd);
