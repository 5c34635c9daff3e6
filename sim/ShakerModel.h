#pragma once

// The simulated shaker controller: its state over time, its command answers and its status
// record, with no line I/O. Time comes only from the clock handed in, so a test that sets the
// clock gets the same bytes every run.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <span>

class ShakerModel
{
public:
    // Milliseconds on any monotonic scale; only differences matter.
    using Clock = std::function<qint64()>;

    // Positions in the status record, counted from 1 as the panel counts them.
    enum Field {
        Tag = 1,
        InMotion = 2,
        SpeedSet = 3,
        SpeedActual = 4,
        TempSet = 5,
        TempActual = 6,
        ProgramNumber = 7,
        ProgramActive = 8,
        ProgramLeft = 9,
        ProgramLength = 10,
        Alarm = 11,
        ErrorCode = 12,
        RunHours = 13,
        Uptime = 14,
        Ready = 15,
        Sequence = 16,
        Firmware = 17,
    };
    static constexpr int FieldCount = 17;

    static constexpr int MinSpeed = 20;
    static constexpr int MaxSpeed = 500;
    static constexpr int StartSpeed = 150;
    static constexpr int RampRpmPerSecond = 50;
    static constexpr int ProgramCount = 9;
    static constexpr int ErrorOperatorAlarm = 1;
    // A command line longer than this is not a command: it is dropped up to its LF.
    static constexpr qsizetype MaxLineChars = 256;

    struct Program
    {
        int speed;   // rpm
        int seconds; // run time
    };
    // Programs 1..ProgramCount.
    static Program program(int number);

    explicit ShakerModel(Clock clock);

    // One command line as received: its LF already gone, a trailing CR allowed. The answer is
    // one or more lines, each ending CR LF; an empty line gets an empty answer.
    QByteArray handleLine(QByteArrayView line);
    // What a line too long to be a command gets instead of an answer to it.
    static QByteArray overlongLineAnswer();
    // The record "GetLog" answers, CR LF included. Each record gets the next sequence number.
    QByteArray statusRecord();

private:
    void advance();
    void advanceBy(qint64 ms);
    void endProgram();

    struct Command;
    static std::span<const Command> commands();

    // Every handler takes the single argument word (empty for commands without one), so the
    // command table can check arity in one place.
    QByteArray getLog(QByteArrayView);
    QByteArray start(QByteArrayView);
    QByteArray stop(QByteArrayView);
    QByteArray setSpeed(QByteArrayView arg);
    QByteArray runProgram(QByteArrayView arg);
    QByteArray raiseAlarm(QByteArrayView);
    QByteArray resetAlarm(QByteArrayView);
    QByteArray status(QByteArrayView);
    QByteArray help(QByteArrayView);

    bool inMotion() const { return m_driveOn || m_speedMilliRpm > 0; }

    Clock m_clock;
    qint64 m_nowMs = 0;
    qint64 m_powerOnMs = 0;

    bool m_driveOn = false;
    int m_speedSet = StartSpeed;
    qint64 m_speedMilliRpm = 0;
    qint64 m_tempSetMicroC = 37'000'000;
    qint64 m_tempMicroC = 22'000'000;

    int m_programNumber = 0;
    bool m_programActive = false;
    qint64 m_programEndMs = 0;

    bool m_alarm = false;
    int m_errorCode = 0;
    qint64 m_runMs = 0;
    quint64 m_sequence = 0;
};
