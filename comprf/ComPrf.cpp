/*
 * Encodes a command as line bytes for the serial port.
 */
#include "ComPrf.h"

#include "device/LineFormat.h"
#include "serial/TComPort.h"

void SendCommand(TComPort &port, const QString &strCmd)
{
    port.Open();
    // An empty strCmd still sends CR LF.
    port.WriteBytes(LineFormat::commandLine(strCmd));
}
