#pragma once

// The shaker controller's line format, both ways. Pure functions on bytes: the device speaks
// one byte per character, so received text stays in QByteArray and is widened (Latin-1) only
// for display.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace LineFormat {

// Each character as the low 8 bits of its code: U+20AC goes out as 0xAC.
QByteArray toLineBytes(QStringView text);
// A command line: the command unchanged, then CR LF. No trimming, no checks.
QByteArray commandLine(QStringView strCmd);

// A receive accumulator holding this many bytes without an LF is handed on as a text of its
// own: a device on the wrong baud rate must not make memory grow without bound.
inline constexpr qsizetype MaxPending = 64 * 1024;

struct RxText
{
    QByteArray text;     // everything up to the LF, only the LF removed
    bool endedByLf = true; // false when cut at MaxPending
};

// Appends a received chunk to strRxBuffer and moves every text that an LF completes into
// completed. Every LF completes a text, wherever it stands in the chunk.
void frameChunk(QByteArray &strRxBuffer, QByteArrayView chunk, QList<RxText> &completed);

// The four flags of a status record: fields 2, 8, 11 and 15. A field counts only when a ";"
// follows it; leading characters 0-32 are dropped; only exactly "1" is on.
struct StatusFlags
{
    bool inMotion = false;      // field 2  -> lamp 2
    bool programActive = false; // field 8  -> lamp 4
    bool alarm = false;         // field 11 -> lamp 1
    bool ready = false;         // field 15 -> lamp 3
    friend bool operator==(const StatusFlags &, const StatusFlags &) = default;
};

bool isStatusRecord(QByteArrayView text);
// Only meaningful for a status record (a text holding ";").
StatusFlags decodeStatus(QByteArrayView text);

// Reads the status flags of one line that arrives in pieces (a line longer than MaxPending is
// handed on cut): feed its pieces in order and read the result once the line is whole. The
// rule is the one decodeStatus() applies to the whole line; only a few counters are kept, never
// the line, so a line of any length costs no memory.
class StatusScan
{
public:
    void feed(QByteArrayView piece);
    // Whether the line so far holds a ";".
    bool isStatusRecord() const { return m_record; }
    StatusFlags flags() const { return m_flags; }

private:
    // What the field being read holds so far, beyond leading characters 0-32.
    enum class Value : unsigned char { Blank, One, Other };

    int m_field = 1; // the field the next byte belongs to
    Value m_value = Value::Blank;
    bool m_record = false;
    StatusFlags m_flags;
};

// One log file line, appended to `out` (what is already there is kept): the text without any
// CR or LF, then CR LF.
void appendLogLine(QByteArray &out, QByteArrayView text);

// The receive area shows at most this many characters of a text, so that 10,000 shown lines
// stay small whatever the device sends; the log file keeps every byte.
inline constexpr qsizetype MaxShownChars = 1024;

// The text as the receive area shows it: Latin-1, with a trailing CR not shown as an extra
// empty line; a longer text is cut at MaxShownChars and ends in "…".
QString displayText(QByteArrayView text);

} // namespace LineFormat
