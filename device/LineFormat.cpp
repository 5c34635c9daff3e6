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
    // One pass over the fields up to the last one that matters. A field is read only once the
    // ";" after it is found, so one without it reads as empty (off).
    StatusFlags flags;
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *field = begin;
    for (int number = 1; number <= 15 && field < end; ++number) {
        const auto *semi = static_cast<const char *>(std::memchr(field, ';', size_t(end - field)));
        if (!semi)
            break;
        bool *flag = number == 2    ? &flags.inMotion
                     : number == 8  ? &flags.programActive
                     : number == 11 ? &flags.alarm
                     : number == 15 ? &flags.ready
                                    : nullptr;
        if (flag) {
            const char *value = field;
            while (value < semi && uchar(*value) <= 32)
                ++value;
            *flag = semi - value == 1 && *value == '1';
        }
        field = semi + 1;
    }
    return flags;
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
