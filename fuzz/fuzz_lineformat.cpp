// Feeds the receive path's pure steps (framing, status decoding, log lines) with byte streams
// cut into chunks of every size, and checks the promises the panel's view, lamps and log file
// rely on. A broken promise traps, so libFuzzer keeps the input as a crash artifact; address
// and undefined-behaviour checks catch what no comparison would.

#include "device/LineFormat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using LineFormat::MaxPending;

[[noreturn]] void broken(const char *promise, int line)
{
    std::fprintf(stderr, "fuzz_lineformat.cpp:%d: broken promise: %s\n", line, promise);
    std::fflush(stderr);
    __builtin_trap();
}
#define PROMISE(cond) ((cond) ? void() : broken(#cond, __LINE__))

// How an input becomes a received stream and the chunks it arrives in. The first four bytes
// steer, the rest is what the device sends:
//   byte 0, bit 7     a run of filler before the data, MaxPending-8 .. MaxPending+7 bytes long
//                     (bits 0-3), so the first text meets the pending limit at every offset
//                     around it, which random data of a few KiB never would
//   byte 0, bits 4-6  the data 2^n times over, so short inputs still fill the accumulator
//   bytes 1-3         chunk sizes, used in turn: 0 an empty chunk, 1..239 that many bytes,
//                     240 and up (n-239) x 16 KiB, so one chunk can cross the limit at once
// Shorter inputs arrive as they are, in one chunk.
constexpr std::size_t HeaderSize = 4;
// Streams stay under the sanitizer allocator's large-block size, where every allocation would
// cost a map and an unmap: runs stay in milliseconds, and 72 KiB still crosses the limit.
constexpr qsizetype MaxRepeatedBytes = 72 * 1024;
constexpr qsizetype MaxRepeatedAfterFiller = 16 * 1024;

struct Plan
{
    QByteArray stream;
    std::uint8_t sizeCodes[3] = {0, 0, 0};
};

Plan makePlan(const std::uint8_t *data, std::size_t size)
{
    Plan plan;
    if (size < HeaderSize) {
        plan.stream = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
        return plan;
    }
    const std::uint8_t mode = data[0];
    std::copy(data + 1, data + HeaderSize, plan.sizeCodes);
    const QByteArrayView body(reinterpret_cast<const char *>(data + HeaderSize), qsizetype(size - HeaderSize));
    const qsizetype filler = (mode & 0x80) ? MaxPending - 8 + (mode & 0x0F) : 0;
    qsizetype repeat = qsizetype(1) << ((mode >> 4) & 0x07);
    if (!body.isEmpty())
        repeat = std::clamp<qsizetype>((filler ? MaxRepeatedAfterFiller : MaxRepeatedBytes) / body.size(), 1, repeat);
    plan.stream.reserve(filler + repeat * body.size());
    plan.stream.fill('#', filler);
    for (qsizetype i = 0; i < repeat; ++i)
        plan.stream.append(body);
    return plan;
}

// The plain reference versions below walk every byte; left out of the coverage feedback, they
// neither slow each run down nor send the search after branches of the check itself.
#define REFERENCE_ONLY __attribute__((no_sanitize("coverage")))

qsizetype chunkSize(std::uint8_t code)
{
    return code < 240 ? code : qsizetype(code - 239) * 16 * 1024;
}

// The decoding rules written out the plain way: the text split at every ";", a field counting
// only when a ";" ends it, bytes 0-32 dropped from its front, and on only when exactly "1" is left.
REFERENCE_ONLY LineFormat::StatusFlags plainDecode(QByteArrayView text)
{
    QList<QByteArrayView> ended; // fields a ";" follows, in order
    const char *from = text.data();
    for (const char *p = text.data(); p != text.data() + text.size(); ++p) {
        if (*p == ';') {
            ended.append(QByteArrayView(from, p));
            from = p + 1;
        }
    }
    const auto on = [&](qsizetype field) {
        if (field > ended.size())
            return false;
        const QByteArrayView value = ended[field - 1];
        const char *p = value.data();
        while (p != value.data() + value.size() && static_cast<unsigned char>(*p) <= 32)
            ++p;
        return value.data() + value.size() - p == 1 && *p == '1';
    };
    return {on(2), on(8), on(11), on(15)};
}

// Decodes from a heap block exactly the text's size: QByteArray keeps a terminator and spare
// room behind its bytes, which would hide a read past the end from AddressSanitizer.
void checkDecoding(QByteArrayView text)
{
    const std::size_t n = std::size_t(text.size());
    const std::unique_ptr<char[]> exact(new char[n]);
    if (n > 0)
        std::memcpy(exact.get(), text.data(), n);
    const QByteArrayView view(exact.get(), text.size());
    PROMISE(LineFormat::isStatusRecord(view) == text.contains(';'));
    PROMISE(LineFormat::decodeStatus(view) == plainDecode(text));
    // Handed on in pieces (a long line is), the line reads the same: cut it where its own
    // first byte says, so the fuzzer steers the cuts too.
    if (n > 1) {
        const qsizetype step = 1 + qsizetype(static_cast<unsigned char>(text.front())) % (text.size() - 1);
        LineFormat::StatusScan scan;
        for (qsizetype at = 0; at < text.size(); at += step)
            scan.feed(view.sliced(at, std::min(step, text.size() - at)));
        PROMISE(scan.isStatusRecord() == text.contains(';'));
        PROMISE(scan.flags() == plainDecode(text));
    }
}

REFERENCE_ONLY void appendWithoutLineEnds(QByteArray &out, QByteArrayView text)
{
    for (const char c : text) {
        if (c != '\r' && c != '\n')
            out.append(c);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // libFuzzer's own copy of the input is an exactly sized heap block already, and lets any
    // byte reach decoding and the log, LF included (the log also takes texts from elsewhere).
    const QByteArrayView raw(reinterpret_cast<const char *>(data), qsizetype(size));
    checkDecoding(raw);
    {
        QByteArray line("earlier\r\n");
        QByteArray expected = line;
        LineFormat::appendLogLine(line, raw);
        appendWithoutLineEnds(expected, raw);
        expected.append("\r\n");
        PROMISE(line == expected);
    }

    const Plan plan = makePlan(data, size);
    const bool chunked = std::any_of(std::begin(plan.sizeCodes), std::end(plan.sizeCodes),
                                     [](std::uint8_t code) { return code != 0; });

    const QByteArrayView stream(plan.stream);
    QByteArray pending;
    qsizetype matched = 0;        // how much of the stream the completed texts give back
    QByteArray log, expectedLog;  // the log file as the panel builds it, and as it must read
    qsizetype at = 0;
    for (int turn = 0; at < plan.stream.size() || turn == 0; ++turn) {
        const qsizetype want = chunked ? chunkSize(plan.sizeCodes[turn % 3]) : plan.stream.size();
        const QByteArrayView chunk = stream.sliced(at, std::min(want, stream.size() - at));
        at += chunk.size();

        QList<LineFormat::RxText> completed;
        LineFormat::frameChunk(pending, chunk, completed);
        PROMISE(pending.size() < MaxPending);

        for (const LineFormat::RxText &t : completed) {
            // Each text with its LF, one after another, is the stream as received so far.
            PROMISE(t.text.size() + t.endedByLf <= at - matched);
            PROMISE(stream.sliced(matched, t.text.size()) == t.text);
            PROMISE(!t.text.contains('\n'));
            // A text without its LF exists only because the accumulator was full, and an LF
            // already in the chunk right behind it would have ended it normally.
            PROMISE(t.endedByLf ? t.text.size() <= MaxPending : t.text.size() == MaxPending);
            PROMISE(t.endedByLf || matched + t.text.size() == at || stream[matched + t.text.size()] != '\n');
            matched += t.text.size();
            if (t.endedByLf)
                PROMISE(stream[matched++] == '\n');
            checkDecoding(t.text);
            LineFormat::appendLogLine(log, t.text);
            appendWithoutLineEnds(expectedLog, t.text);
            expectedLog.append("\r\n");
        }
        PROMISE(log == expectedLog);
        // The log is written batch by batch; keeping only the current one keeps runs fast.
        log.clear();
        expectedLog.clear();
    }
    // ... and what is still pending is the rest of it. Pending bytes only ever leave inside
    // texts, which are checked for LFs above.
    PROMISE(stream.sliced(matched) == pending);
    PROMISE(!pending.contains('\n'));
    return 0;
}
