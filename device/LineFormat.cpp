#include "LineFormat.h"

#include <algorithm>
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
    qsizetype pos = 0;
    bool exhausted = false; // no ";" left: every later field reads as empty
    const auto skip = [&] {
        if (exhausted)
            return;
        const qsizetype semi = text.indexOf(';', pos);
        if (semi < 0)
            exhausted = true;
        else
            pos = semi + 1;
    };
    const auto read = [&] {
        if (exhausted)
            return false;
        const qsizetype semi = text.indexOf(';', pos);
        if (semi < 0) {
            exhausted = true;
            return false;
        }
        qsizetype begin = pos;
        while (begin < semi && uchar(text[begin]) <= 32)
            ++begin;
        pos = semi + 1;
        return semi - begin == 1 && text[begin] == '1';
    };

    StatusFlags flags;
    skip();                               // field 1
    flags.inMotion = read();              // field 2
    for (int field = 3; field <= 7; ++field)
        skip();
    flags.programActive = read();         // field 8
    skip();                               // field 9
    skip();                               // field 10
    flags.alarm = read();                 // field 11
    for (int field = 12; field <= 14; ++field)
        skip();
    flags.ready = read();                 // field 15
    return flags;
}

void appendLogLine(QByteArray &out, QByteArrayView text)
{
    out.reserve(out.size() + text.size() + 2);
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype stop = from;
        while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n')
            ++stop;
        out.append(text.sliced(from, stop - from));
        from = stop + 1;
    }
    out.append("\r\n", 2);
}

QString displayText(QByteArrayView text)
{
    if (text.endsWith('\r'))
        text.chop(1);
    return QString::fromLatin1(text);
}

} // namespace LineFormat
