/*
 * Frames bytes through a buffer that outlives the call, then reads lamps from the resulting texts.
 */
#include "Reception.h"

Reception::Batch Reception::take(QByteArrayView chunk)
{
    Batch batch;
    LineFormat::frameChunk(strRxBuffer, chunk, batch.texts);
    if (!batch.texts.isEmpty())
        batch.lamps = m_lampReader.read(batch.texts);
    return batch;
}
