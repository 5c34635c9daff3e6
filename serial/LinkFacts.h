#pragma once

#include "EComPort.h"

#include <QDateTime>
#include <QString>

// What the link and its keeper know of the line at a moment, for the window to put into words
// (the status bar, the notice). Nothing here is worded for the operator except the messages the
// error report shows as well.
struct PortFacts
{
    QString port;
    bool open = false;
    // The port's last error and what it means; empty (Other) after a successful open or a
    // change of port.
    QString lastError;
    PortErrorKind lastErrorKind = PortErrorKind::Other;
    // The last write was cut short by its time limit (the device did not read): writeSent of
    // writeTotal bytes went out. writeTotal is 0 when no write was cut short since the last
    // whole one, the last open or change of port.
    qsizetype writeSent = 0;
    qsizetype writeTotal = 0;
};

// What the keeper does about a link that failed by itself.
enum class LinkKeeping {
    Idle,    // nothing to say beyond the link's own state
    Waiting, // the link failed by itself; the port is being watched for
    Back,    // taken back; says so until the link's next change
    // The link failed by itself and is not waited for: nothing tells its device from another
    // that may take its name. Says so until the link's next change.
    NotWaited,
};

struct LinkFacts
{
    PortFacts port;
    LinkKeeping keeping = LinkKeeping::Idle;
    // Waiting: what ended the link, and since when.
    QString error;
    QDateTime since;
    // Waiting: why the last retry did not take the port back, when that is worth telling (the
    // port refused, another device under its name), as the event line has it; empty otherwise.
    QString retryWhy;
    // The system's message within retryWhy when the port refused the retry; empty otherwise.
    QString retryError;
    // Back: when, and after how long an outage.
    QDateTime backAt;
    qint64 outageSeconds = 0;
    // Drops of the current port's line in this run, the first of them, and the records they
    // cut short.
    int drops = 0;
    QDateTime firstDrop;
    int recordsCut = 0;
};
