/*
 * Finds the last whole status record of a batch by walking its lines from the back, and keeps the
 * scan of an unfinished line in m_openLine for the next call.
 */
#include "LampReader.h"

#include <utility>

std::optional<LineFormat::StatusFlags> LampReader::read(const QList<LineFormat::RxText> &texts)
{
    LineFormat::StatusScan carried = std::exchange(m_openLine, {});
    qsizetype wholeEnd = texts.size();
    while (wholeEnd > 0 && !texts[wholeEnd - 1].endedByLf)
        --wholeEnd;
    if (wholeEnd == 0)
        m_openLine = carried; // no line ended here: the pieces go on the one still open
    for (qsizetype i = wholeEnd; i < texts.size(); ++i)
        m_openLine.feed(texts[i].text);

    for (qsizetype last = wholeEnd - 1; last >= 0;) {
        qsizetype first = last;
        while (first > 0 && !texts[first - 1].endedByLf)
            --first;
        // With the pieces A, B ended by LF, and C, the line A B begins at 0 and so continues the
        // carried scan; C is already in m_openLine.
        LineFormat::StatusScan line = first == 0 ? carried : LineFormat::StatusScan{};
        for (qsizetype i = first; i <= last; ++i)
            line.feed(texts[i].text);
        if (line.isStatusRecord())
            return line.flags();
        last = first - 1;
    }
    return std::nullopt;
}
