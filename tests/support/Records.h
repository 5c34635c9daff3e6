#pragma once

// Streams of numbered records, for the tests and benchmarks that play the device: every record
// carries its number, so that one lost, doubled, merged or out of place shows.

#include <QByteArray>
#include <QByteArrayView>

// The records numbered `first` up to `end` (not included) in one stream, each as record(n) makes it.
template <typename Record>
QByteArray recordStream(qint64 first, qint64 end, Record record)
{
    QByteArray stream;
    if (first < end)
        stream.reserve(record(first).size() * (end - first));
    for (qint64 n = first; n < end; ++n)
        stream += record(n);
    return stream;
}

// The records numbered `first` up to `end` (not included), each `shape` with its number in place
// of "%1" and CR LF after it, as the device ends its lines.
inline QByteArray numberedRecords(qint64 first, qint64 end, QByteArrayView shape)
{
    return recordStream(first, end, [shape](qint64 n) {
        return shape.toByteArray().replace("%1", QByteArray::number(n)) + "\r\n";
    });
}
