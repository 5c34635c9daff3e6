/*
 * Keeps a record's framing and lamp state alive between received chunks.
 */
#include "Reception.h"

Reception::Batch Reception::take(QByteArrayView chunk)
{
    Batch batch;
    LineFormat::frameChunk(strRxBuffer, chunk, batch.texts);
    if (!batch.texts.isEmpty()) {
        batch.lamps = m_lampReader.read(batch.texts);
        m_inLongRecord = !batch.texts.back().endedByLf;
    }
    return batch;
}

bool Reception::endRecord()
{
    // Right after a long piece is cut the buffer may be empty, yet the record goes on.
    const bool inRecord = !strRxBuffer.isEmpty() || m_inLongRecord;
    strRxBuffer.clear();
    m_lampReader = LampReader();
    m_inLongRecord = false;
    return inRecord;
}
