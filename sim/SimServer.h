#pragma once

// The simulator's serving loop without the line: what to send when, given the bytes that
// arrived, the clients that have the port open and the time on the model's clock. Answers may
// be held back (delay), every text may go out in pieces (chunks with pauses), records may come
// unasked (every so often) or as a flood, and the line may be dropped at a set time. The
// program feeds it from poll(); tests drive it on a clock of their own.

#include "LineAssembler.h"
#include "ShakerModel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <deque>
#include <functional>

class SimServer
{
public:
    struct Settings
    {
        qint64 delayMs = 0;       // answers only
        qint64 chunkBytes = 0;    // 0: texts go out whole
        qint64 chunkPauseMs = 0;  // between the pieces of one text
        qint64 everyMs = 0;       // 0: no records unasked
        qint64 floodCount = 0;    // records sent as fast as the line takes them, from the first line received
        bool exitAfterFlood = false;
        qint64 hangupAfterMs = 0; // 0: never
    };

    // Records sent unasked are dropped while this much is still waiting to go out: a client that
    // keeps the port open without reading must not make the simulator grow without bound.
    static constexpr qsizetype SpontaneousBacklogBytes = 64 * 1024;
    // The flood is generated as the line takes it, never more than this far ahead.
    static constexpr qsizetype FloodAheadBytes = 4096;

    // Puts bytes on the line: returns how many it took, 0 when the line is full, -1 when
    // writing failed.
    using Write = std::function<qsizetype(QByteArrayView)>;
    // Takes the verbose account of every line received and every text sent or dropped.
    using Log = std::function<void(const QString &)>;

    enum class Next {
        Serve,     // go on: wait for the line or for msToNextEvent()
        HangUp,    // the set time to drop the line has come
        FloodDone, // the flood is out and the line should close once the client has read it
        LineFailed // writing failed
    };

    // Starts its times (hang-up, first record) from the clock's present.
    SimServer(const Settings &settings, ShakerModel::Clock clock, Log log = {});

    // How many clients have the port open; -1 when that cannot be known (a real device), which
    // counts as someone listening. 0 discards what is waiting to go out: the next client starts
    // with fresh texts, not a backlog.
    void setClients(int clients);
    // Bytes from the client: complete command lines are answered.
    void received(QByteArrayView bytes);
    // Does what is due at the clock's time and writes what the line takes.
    Next serve(const Write &write);

    // Something could be written now (the caller watches the line for room).
    bool wantsToWrite() const;
    // Milliseconds from the clock's present to the next timed event; -1 when nothing is timed.
    int msToNextEvent() const;

    qint64 floodSent() const { return m_floodSent; }

private:
    struct Chunk
    {
        QByteArray bytes;
        bool pauseAfter; // more of the same text follows
    };
    struct DelayedAnswer
    {
        qint64 dueMs;
        QByteArray text;
    };

    void note(const QString &text) const;
    void answer(const LineAssembler::Line &line);
    void sendUnasked(const QByteArray &record);
    void releaseDueAnswers(qint64 now);
    void queueText(const QByteArray &text);
    bool floodWantsMore() const;
    void refillFlood();
    bool floodFinished() const;
    bool wantsToWrite(qint64 now) const;
    bool send(const Write &write);

    Settings m_settings;
    ShakerModel::Clock m_clock;
    Log m_log;
    ShakerModel m_model;
    LineAssembler m_input{ShakerModel::MaxLineChars};
    int m_clients = -1;

    qint64 m_startedMs = 0;
    std::deque<DelayedAnswer> m_delayed;
    std::deque<Chunk> m_tx;
    qsizetype m_txOffset = 0;
    qsizetype m_queuedBytes = 0; // in m_tx, not yet written
    qint64 m_pauseUntilMs = 0;

    qint64 m_nextRecordMs = 0;
    bool m_floodStarted = false;
    qint64 m_floodSent = 0;
};
