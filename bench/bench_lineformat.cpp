// The receive path's pure work on one core: framing received chunks into texts, decoding the
// lamp flags of each status record and building the log lines, over a stream of status
// records handed over in 4 KiB pieces (what one read of a pseudo-terminal or USB serial
// adapter delivers at most). The reference does the least any such code must do with the same
// bytes: find each LF and copy the line out.

#include "BenchSupport.h"
#include "device/LineFormat.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr qsizetype ChunkSize = 4096;
constexpr unsigned StreamRecords = 24000; // about 1.1 MB: more than the caches hold

const QByteArray &stream()
{
    static const QByteArray s = bench::statusStream(StreamRecords, 100000);
    return s;
}

// The stream framed in reads of ChunkSize, each read's texts in a fresh list handed to `batch`.
template <typename Batch>
void frameInChunks(const QByteArray &s, QByteArray &rxBuffer, Batch batch)
{
    for (qsizetype off = 0; off < s.size(); off += ChunkSize) {
        QList<LineFormat::RxText> texts;
        LineFormat::frameChunk(rxBuffer, QByteArrayView(s).sliced(off, std::min(ChunkSize, s.size() - off)), texts);
        batch(texts);
    }
}

// Mirrors what the window does per received batch: a fresh list of texts, one log buffer.
void BM_Pipeline(benchmark::State &state)
{
    const QByteArray &s = stream();
    QByteArray rxBuffer;
    for (auto _ : state) {
        frameInChunks(s, rxBuffer, [](const QList<LineFormat::RxText> &texts) {
            QByteArray log;
            LineFormat::StatusFlags flags;
            for (const auto &t : texts) {
                if (LineFormat::isStatusRecord(t.text))
                    flags = LineFormat::decodeStatus(t.text);
                LineFormat::appendLogLine(log, t.text);
            }
            benchmark::DoNotOptimize(flags);
            benchmark::DoNotOptimize(log.constData());
        });
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.size());
    state.counters["records/s"] =
        benchmark::Counter(double(state.iterations()) * StreamRecords, benchmark::Counter::kIsRate);
}

void BM_Reference_memchr_copy(benchmark::State &state)
{
    const QByteArray &s = stream();
    std::vector<char> pending;
    std::vector<char> log(ChunkSize * 2);
    for (auto _ : state) {
        for (qsizetype off = 0; off < s.size(); off += ChunkSize) {
            const char *p = s.constData() + off;
            const char *end = p + std::min(ChunkSize, s.size() - off);
            size_t used = 0;
            while (p < end) {
                const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
                if (!lf) {
                    pending.insert(pending.end(), p, end);
                    break;
                }
                if (!pending.empty()) {
                    std::memcpy(log.data() + used, pending.data(), pending.size());
                    used += pending.size();
                    pending.clear();
                }
                std::memcpy(log.data() + used, p, size_t(lf + 1 - p));
                used += size_t(lf + 1 - p);
                p = lf + 1;
            }
            benchmark::DoNotOptimize(log.data());
            benchmark::DoNotOptimize(used);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.size());
}

void BM_FrameChunk(benchmark::State &state)
{
    const QByteArray &s = stream();
    QByteArray rxBuffer;
    for (auto _ : state) {
        frameInChunks(s, rxBuffer,
                      [](const QList<LineFormat::RxText> &texts) { benchmark::DoNotOptimize(texts.constData()); });
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.size());
}

QList<QByteArray> texts()
{
    QList<QByteArray> out;
    for (const QByteArray &line : stream().split('\n'))
        if (!line.isEmpty())
            out.append(line);
    return out;
}

void BM_DecodeStatus(benchmark::State &state)
{
    const QList<QByteArray> lines = texts();
    qsizetype bytes = 0;
    for (const auto &l : lines)
        bytes += l.size() + 1;
    for (auto _ : state) {
        for (const auto &l : lines) {
            LineFormat::StatusFlags f = LineFormat::decodeStatus(l);
            benchmark::DoNotOptimize(f);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void BM_AppendLogLine(benchmark::State &state)
{
    const QList<QByteArray> lines = texts();
    qsizetype bytes = 0;
    for (const auto &l : lines)
        bytes += l.size() + 1;
    // One fresh buffer per 4 KiB of input, as the window builds one log write per batch; a
    // single buffer for the whole stream would time the allocator's large-block luck instead.
    const qsizetype perBatch = ChunkSize * lines.size() / bytes;
    for (auto _ : state) {
        for (qsizetype i = 0; i < lines.size(); i += perBatch) {
            QByteArray log;
            for (qsizetype j = i; j < std::min(i + perBatch, lines.size()); ++j)
                LineFormat::appendLogLine(log, lines[j]);
            benchmark::DoNotOptimize(log.constData());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

BENCHMARK(BM_Pipeline);
BENCHMARK(BM_Reference_memchr_copy);
BENCHMARK(BM_FrameChunk);
BENCHMARK(BM_DecodeStatus);
BENCHMARK(BM_AppendLogLine);

} // namespace

namespace {

// Google Benchmark's own report as usual, and each benchmark's rate kept for the summary rows:
// the median of the repetitions where there are several.
class RateKeeper : public benchmark::BenchmarkReporter
{
public:
    explicit RateKeeper(benchmark::BenchmarkReporter *shown) : m_shown(shown) {}

    bool ReportContext(const Context &context) override
    {
        m_shown->SetOutputStream(&GetOutputStream());
        m_shown->SetErrorStream(&GetErrorStream());
        return m_shown->ReportContext(context);
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (run.error_occurred || rate == run.counters.end())
                continue;
            const std::string &name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    m_median[name] = rate->second.value;
            } else {
                m_plain[name] = rate->second.value;
            }
        }
        m_shown->ReportRuns(runs);
    }
    void Finalize() override { m_shown->Finalize(); }

    // Bytes per second, 0 when it did not run.
    double rate(const std::string &name) const
    {
        if (const auto median = m_median.find(name); median != m_median.end())
            return median->second;
        const auto plain = m_plain.find(name);
        return plain == m_plain.end() ? 0 : plain->second;
    }

private:
    benchmark::BenchmarkReporter *m_shown;
    std::map<std::string, double> m_median;
    std::map<std::string, double> m_plain;
};

void summaryRows(const RateKeeper &rates)
{
    using bench::fmt;
    const double reference = rates.rate("BM_Reference_memchr_copy");
    const double pipeline = rates.rate("BM_Pipeline");
    const std::string goal = ">= 200 MB/s";
    if (pipeline == 0 || reference == 0) {
        std::printf("@row|line format: no result|-|-|-|%s|NO\n", goal.c_str());
        return;
    }
    const std::string against = fmt("%.0f MB/s memchr+copy", reference / 1e6);
    bench::row("line format: frame+decode+log line, 4 KiB chunks", fmt("%.0f MB/s", pipeline / 1e6), against,
               pipeline / reference, goal, bench::metText(pipeline >= 200e6));
    for (const char *stage : {"FrameChunk", "DecodeStatus", "AppendLogLine"}) {
        const double rate = rates.rate(std::string("BM_") + stage);
        bench::row(std::string("  stage ") + stage, fmt("%.0f MB/s", rate / 1e6), against, rate / reference, "-",
                   "-");
    }
}

} // namespace

// The summary rows (see BenchSupport.h) follow Google Benchmark's report.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateKeeper rates(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&rates);
    benchmark::Shutdown();
    std::fflush(stdout);
    summaryRows(rates);
    return 0;
}
