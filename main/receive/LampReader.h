#pragma once

#include "device/LineFormat.h"

#include <QList>

#include <optional>

// Reads what the status lamps show from the received texts. Only a whole line (ended by LF)
// sets the lamps, read as a whole even when it came in pieces, over as many batches as it
// takes: a piece of a long line can look like a record that the line is not. Of a batch's
// whole lines the last status record is the one read, as the lamps would end there record by
// record.
class LampReader
{
public:
    // The flags to show after this batch, or none when no whole status record ended in it.
    std::optional<LineFormat::StatusFlags> read(const QList<LineFormat::RxText> &texts);

private:
    // The status flags of the line still open, read from the pieces of it handed on so far.
    LineFormat::StatusScan m_openLine;
};
