/*
 * Opens the port before each command's bytes go out, so callers needn't.
 */
#include "ComPrf.h"

#include "LineFormat.h"
#include "TComPort.h"

void SendCommand(TComPort &port, const QString &strCmd)
{
    port.Open();
    port.WriteBytes(LineFormat::commandLine(strCmd));
}
