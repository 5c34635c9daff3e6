// The simulator's serving loop on a clock the test sets and a line the test plays: what goes
// out when, with delays, pieces, records unasked, a flood and a hang-up.

#include "sim/SimServer.h"

#include <QtTest>

#include <algorithm>
#include <numeric>

namespace {

const QByteArray Unknown = "ERR unknown command: PING\r\n"; // the answer to "PING"

// A line that takes at most `room` bytes (all when negative) and keeps what it took.
class FakeLine
{
public:
    QByteArray taken;
    qsizetype room = -1;
    bool broken = false;

    SimServer::Write write = [this](QByteArrayView bytes) -> qsizetype {
        if (broken)
            return -1;
        const qsizetype n = room < 0 ? bytes.size() : std::min(room, bytes.size());
        if (room >= 0)
            room -= n;
        taken += bytes.first(n);
        return n;
    };
};

// A server on the test's clock, with its line.
class Rig
{
    qint64 m_nowMs = 0; // first: the server reads the clock as it is made

public:
    FakeLine line;
    SimServer server;

    explicit Rig(const SimServer::Settings &settings) : server(settings, [this] { return m_nowMs; })
    {
        server.setClients(1);
    }
    // Moves the clock to ms and lets the server do what is due.
    SimServer::Next at(qint64 ms)
    {
        m_nowMs = ms;
        return server.serve(line.write);
    }
};

// The sequence numbers (field 16) of the status records in bytes, in order.
QList<int> recordSequence(const QByteArray &bytes)
{
    QList<int> sequence;
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.startsWith("LOG;"))
            sequence << line.split(';').value(15).toInt();
    }
    return sequence;
}

using Progress = QList<QPair<qint64, qsizetype>>; // at that time, that many bytes of the answer out

} // namespace

Q_DECLARE_METATYPE(Progress)

class TestSimServer : public QObject
{
    Q_OBJECT

private slots:
    void answerTiming_data();
    void answerTiming();
    void recordsUnasked();
    void recordsDroppedWhileNobodyReads();
    void leavingClientDropsBacklog();
    void flood_data();
    void flood();
    void hangUp();
    void lineFailure();
};

void TestSimServer::answerTiming_data()
{
    QTest::addColumn<qint64>("delayMs");
    QTest::addColumn<qint64>("chunkBytes");
    QTest::addColumn<qint64>("chunkPauseMs");
    QTest::addColumn<Progress>("progress");
    QTest::addColumn<int>("wakeInMs"); // msToNextEvent() right after the line arrives at 0

    const qsizetype all = Unknown.size();
    QTest::newRow("at once, whole") << 0LL << 0LL << 0LL << Progress{{0, all}} << -1;
    QTest::newRow("held back 250 ms") << 250LL << 0LL << 0LL << Progress{{0, 0}, {249, 0}, {250, all}} << 250;
    QTest::newRow("pieces of 10 bytes, 5 ms apart")
        << 0LL << 10LL << 5LL << Progress{{0, 10}, {4, 10}, {5, 20}, {9, 20}, {10, all}} << 5;
    QTest::newRow("pieces without pauses go out together") << 0LL << 10LL << 0LL << Progress{{0, all}} << -1;
    QTest::newRow("held back, then in pieces")
        << 100LL << 20LL << 30LL << Progress{{0, 0}, {100, 20}, {129, 20}, {130, all}} << 100;
}

void TestSimServer::answerTiming()
{
    QFETCH(qint64, delayMs);
    QFETCH(qint64, chunkBytes);
    QFETCH(qint64, chunkPauseMs);
    QFETCH(Progress, progress);
    QFETCH(int, wakeInMs);

    SimServer::Settings settings;
    settings.delayMs = delayMs;
    settings.chunkBytes = chunkBytes;
    settings.chunkPauseMs = chunkPauseMs;
    Rig rig(settings);
    rig.server.received("PI");
    QCOMPARE(rig.at(0), SimServer::Next::Serve);
    QVERIFY(rig.line.taken.isEmpty()); // half a line is no command
    rig.server.received("NG\r\n");
    for (const auto &[ms, bytes] : progress) {
        QCOMPARE(rig.at(ms), SimServer::Next::Serve);
        QCOMPARE(rig.line.taken, Unknown.first(bytes));
        if (ms == 0)
            QCOMPARE(rig.server.msToNextEvent(), wakeInMs);
    }
    QVERIFY(!rig.server.wantsToWrite());
}

void TestSimServer::recordsUnasked()
{
    SimServer::Settings settings;
    settings.everyMs = 100;
    Rig rig(settings);
    QCOMPARE(rig.server.msToNextEvent(), 100);

    rig.at(99);
    QVERIFY(rig.line.taken.isEmpty());
    rig.at(100);
    QCOMPARE(recordSequence(rig.line.taken), QList<int>{1});
    QCOMPARE(rig.server.msToNextEvent(), 100);

    // Nobody on the port: the record is due all the same, and lost on the wire.
    rig.server.setClients(0);
    rig.at(200);
    rig.server.setClients(1);
    rig.at(300);
    QCOMPARE(recordSequence(rig.line.taken), (QList<int>{1, 3}));

    // A stall of a whole second costs records, not a burst of ten.
    rig.at(1350);
    QCOMPARE(recordSequence(rig.line.taken), (QList<int>{1, 3, 4}));
    QCOMPARE(rig.server.msToNextEvent(), 1);

    // A real device, where nobody knows who listens: sent.
    rig.server.setClients(-1);
    rig.at(1400);
    QCOMPARE(recordSequence(rig.line.taken), (QList<int>{1, 3, 4, 5}));
}

void TestSimServer::recordsDroppedWhileNobodyReads()
{
    SimServer::Settings settings;
    settings.everyMs = 1;
    Rig rig(settings);
    rig.line.room = 0; // the client keeps the port open and reads nothing
    for (qint64 ms = 1; ms <= 2000; ++ms)
        rig.at(ms);
    QVERIFY(rig.line.taken.isEmpty());

    rig.line.room = -1;
    rig.at(2000);
    const QList<int> sequence = recordSequence(rig.line.taken);
    QVERIFY(!sequence.isEmpty());
    const qsizetype recordBytes = rig.line.taken.size() / sequence.size();
    QCOMPARE_LE(rig.line.taken.size(), SimServer::SpontaneousBacklogBytes + recordBytes);
    QCOMPARE_LT(sequence.size(), 2000);
}

void TestSimServer::leavingClientDropsBacklog()
{
    Rig rig({});
    rig.line.room = 5;
    rig.server.received("PING\r\nPING\r\n");
    rig.at(0);
    QCOMPARE(rig.line.taken, Unknown.first(5));

    // What the client left unread is not kept for the next one.
    rig.server.setClients(0);
    rig.server.setClients(1);
    rig.line.room = -1;
    rig.at(1);
    QCOMPARE(rig.line.taken, Unknown.first(5));
    QVERIFY(!rig.server.wantsToWrite());

    rig.server.received("PING\r\n");
    rig.at(2);
    QCOMPARE(rig.line.taken, Unknown.first(5) + Unknown);
}

void TestSimServer::flood_data()
{
    QTest::addColumn<qint64>("delayMs");
    QTest::addColumn<qsizetype>("roomPerStep"); // what the line takes each millisecond

    QTest::newRow("fast line") << 0LL << qsizetype(1 << 20);
    QTest::newRow("slow line: made as the line takes it") << 0LL << qsizetype(96);
    QTest::newRow("behind a held-back answer") << 40LL << qsizetype(1000);
}

void TestSimServer::flood()
{
    QFETCH(qint64, delayMs);
    QFETCH(qsizetype, roomPerStep);

    constexpr int Records = 500;
    SimServer::Settings settings;
    settings.delayMs = delayMs;
    settings.floodCount = Records;
    settings.exitAfterFlood = true;
    Rig rig(settings);

    // Nothing before the client's first line, which decides when the flood begins.
    rig.at(10);
    QVERIFY(rig.line.taken.isEmpty());
    QCOMPARE(rig.server.floodSent(), 0);

    rig.server.received("PING\r\n");
    qint64 ms = 10;
    SimServer::Next next = SimServer::Next::Serve;
    while (next == SimServer::Next::Serve && ms < 100'000) {
        rig.line.room = roomPerStep;
        next = rig.at(++ms);
        // Never far ahead of the line: a record is more than 40 bytes long.
        const qsizetype recordsOut = recordSequence(rig.line.taken).size();
        QCOMPARE_LE(rig.server.floodSent() - recordsOut, SimServer::FloodAheadBytes / 40 + 2);
        if (ms < 10 + delayMs)
            QVERIFY(rig.line.taken.isEmpty());
    }
    QCOMPARE(next, SimServer::Next::FloodDone);

    // The answer first, then every record once, in order.
    QVERIFY(rig.line.taken.startsWith(Unknown));
    QList<int> expected(Records);
    std::iota(expected.begin(), expected.end(), 1);
    QCOMPARE(recordSequence(rig.line.taken), expected);
    QVERIFY(rig.line.taken.endsWith("\r\n"));
}

void TestSimServer::hangUp()
{
    SimServer::Settings settings;
    settings.hangupAfterMs = 300;
    settings.everyMs = 1000;
    Rig rig(settings);
    QCOMPARE(rig.server.msToNextEvent(), 300);
    QCOMPARE(rig.at(299), SimServer::Next::Serve);
    QCOMPARE(rig.server.msToNextEvent(), 1);
    QCOMPARE(rig.at(300), SimServer::Next::HangUp);
}

void TestSimServer::lineFailure()
{
    Rig rig({});
    rig.line.broken = true;
    QCOMPARE(rig.at(0), SimServer::Next::Serve); // nothing to write yet
    rig.server.received("PING\r\n");
    QCOMPARE(rig.at(1), SimServer::Next::LineFailed);
}

QTEST_GUILESS_MAIN(TestSimServer)
#include "tst_sim_server.moc"
