/*
 * Cuts the byte stream at each LF; a tail without one waits in m_pending, or as the m_dropping
 * flag alone, until a later feed brings its LF.
 */
#include "LineAssembler.h"

void LineAssembler::feed(QByteArrayView chunk, QList<Line> &lines)
{
    while (!chunk.isEmpty()) {
        const qsizetype lf = chunk.indexOf('\n');
        const QByteArrayView piece = lf < 0 ? chunk : chunk.first(lf);
        if (!m_dropping) {
            m_pending.append(piece);
            // A CR may be the first half of the line ending, which does not count.
            const qsizetype length = m_pending.size() - (m_pending.endsWith('\r') ? 1 : 0);
            if (length > m_maxChars) {
                m_dropping = true;
                m_pending.clear();
            }
        }
        if (lf < 0)
            return;
        if (m_dropping) {
            lines.append({{}, true});
        } else {
            if (m_pending.endsWith('\r'))
                m_pending.chop(1);
            lines.append({std::move(m_pending), false});
        }
        // Moving from m_pending leaves its content unspecified, so the next line needs a fresh
        // array.
        m_pending = QByteArray();
        m_dropping = false;
        chunk = chunk.sliced(lf + 1);
    }
}
