#pragma once

#include "device/LineFormat.h"
#include "LampReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// What the link's received bytes become: the texts they complete, and what those texts say
// for the status lamps.
class Reception
{
public:
    struct Batch
    {
        QList<LineFormat::RxText> texts;
        // The flags for the lamps, when a whole status record ended in this batch.
        std::optional<LineFormat::StatusFlags> lamps;
    };

    // Frames one chunk as the link read it.
    Batch take(QByteArrayView chunk);

    // The line ended before the record in progress did (the link dropped or moved to another
    // port): what came of that record is dropped, so that the next text starts a record of its
    // own and sets the lamps by itself. True when a record was in progress.
    bool endRecord();

    // Characters received since the last completed text.
    QByteArray strRxBuffer;

private:
    LampReader m_lampReader;
    // The last text handed on was a piece of a long record (cut at LineFormat::MaxPending).
    bool m_inLongRecord = false;
};
