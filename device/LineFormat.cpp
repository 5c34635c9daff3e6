#include "LineFormat.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace LineFormat {

QByteArray toLineBytes(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    std::transform(text.begin(), text.end(), bytes.begin(),
                   [](QChar c) { return char(c.unicode() & 0xFF); });
    return bytes;
}

QByteArray commandLine(QStringView strCmd)
{
    QByteArray line = toLineBytes(strCmd);
    line.append("\r\n", 2);
    return line;
}

void frameChunk(QByteArray &strRxBuffer, QByteArrayView chunk, QList<RxText> &completed)
{
    qsizetype from = 0;
    while (from < chunk.size()) {
        const qsizetype lf = chunk.indexOf('\n', from);
        const qsizetype end = lf < 0 ? chunk.size() : lf;
        // The accumulator never reaches MaxPending without being handed on; an LF right at
        // the limit still ends its text normally.
        const qsizetype room = MaxPending - strRxBuffer.size();
        if (end - from > room || (lf < 0 && end - from == room)) {
            strRxBuffer.append(chunk.sliced(from, room));
            completed.append({std::exchange(strRxBuffer, QByteArray()), false});
            from += room;
            continue;
        }
        if (lf < 0) {
            strRxBuffer.append(chunk.sliced(from));
            break;
        }
        if (strRxBuffer.isEmpty()) {
            completed.append({chunk.sliced(from, lf - from).toByteArray(), true});
        } else {
            strRxBuffer.append(chunk.sliced(from, lf - from));
            completed.append({std::exchange(strRxBuffer, QByteArray()), true});
        }
        from = lf + 1;
    }
}

bool isStatusRecord(QByteArrayView text)
{
    return text.contains(';');
}

StatusFlags decodeStatus(QByteArrayView text)
{
    StatusScan scan;
    scan.feed(text);
    return scan.flags();
}

namespace {

// The flag a field sets, if it sets one.
bool StatusFlags::*flagOfField(int number)
{
    switch (number) {
    case 2:
        return &StatusFlags::inMotion;
    case 8:
        return &StatusFlags::programActive;
    case 11:
        return &StatusFlags::alarm;
    case 15:
        return &StatusFlags::ready;
    default:
        return nullptr;
    }
}

} // namespace

void StatusScan::feed(QByteArrayView piece)
{
    // One pass over the fields up to the last one that matters. A field is read only once the
    // ";" after it is found, so one without it reads as empty (off), even when the line ends.
    const char *p = piece.data();
    const char *const end = p + piece.size();
    while (p < end && m_field <= 15) {
        const auto *semi = static_cast<const char *>(std::memchr(p, ';', size_t(end - p)));
        const char *const fieldEnd = semi ? semi : end;
        const auto flag = flagOfField(m_field);
        if (flag && m_value != Value::Other) {
            const char *value = p;
            if (m_value == Value::Blank) {
                while (value < fieldEnd && uchar(*value) <= 32)
                    ++value;
            }
            if (value < fieldEnd) {
                const bool lone1 = m_value == Value::Blank && fieldEnd - value == 1 && *value == '1';
                m_value = lone1 ? Value::One : Value::Other;
            }
        }
        if (!semi)
            return; // the field goes on in the next piece
        m_record = true;
        if (flag)
            m_flags.*flag = m_value == Value::One;
        m_value = Value::Blank;
        ++m_field;
        p = semi + 1;
    }
    // Past field 15 nothing changes any more: the line is a record and its flags are read.
}

void appendLogLine(QByteArray &out, QByteArrayView text)
{
    // Copied in runs between line-end characters; usually that is the whole text at once.
    const char *run = text.data();
    const char *const end = run + text.size();
    for (const char *p = run; p < end; ++p) {
        if (*p == '\r' || *p == '\n') {
            out.append(run, p - run);
            run = p + 1;
        }
    }
    out.append(run, end - run);
    out.append("\r\n", 2);
}

QString displayText(QByteArrayView text)
{
    if (text.endsWith('\r'))
        text.chop(1);
    if (text.size() > MaxShownChars)
        return QString::fromLatin1(text.first(MaxShownChars)) + QChar(0x2026);
    return QString::fromLatin1(text);
}

} // namespace LineFormat
