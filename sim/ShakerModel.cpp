/*
 * Answers text commands from a simulated shaker whose state moves only when advance is called.
 * handleLine first brings the state up to the clock, then finds the command in a table, checks its
 * argument count and calls its handler. Handlers mostly set targets and flags; the ramps of speed
 * and temperature follow in the next advance. Quantities are integers in small units (milli-rpm,
 * millionths of a degree, ms) and are rounded only when printed.
 */
#include "ShakerModel.h"

#include <QList>

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace {

constexpr qint64 TempMicroCPerMs = 100;           // 0.1 °C per second, heating or cooling
constexpr qint64 HourMeterAtPowerOnMs = 12874LL * 360'000; // 1287.4 h: a unit with some history
constexpr QByteArrayView FirmwareVersion = "1.07";
constexpr qsizetype MaxEchoedChars = 40;

// Speed in rpm and run time in seconds; index 0 is program 1, so the last entry, program 9, runs
// at 60 rpm for eight hours.
constexpr std::array<ShakerModel::Program, ShakerModel::ProgramCount> Programs{{
    {100, 30},
    {150, 60},
    {200, 120},
    {250, 300},
    {300, 600},
    {120, 1800},
    {180, 3600},
    {240, 7200},
    {60, 28800},
}};

QByteArray line(QByteArray text)
{
    text.append("\r\n", 2);
    return text;
}

QByteArray flag(bool on)
{
    return on ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

// Non-negative values only: nothing shown with a decimal goes below zero.
QByteArray oneDecimal(qint64 tenths)
{
    // 374 gives "37.4"; -5 would give "0.-5", as the remainder keeps the sign.
    return QByteArray::number(tenths / 10) + '.' + QByteArray::number(tenths % 10);
}

// Input is echoed in error lines; a ";" in it would make the panel take the error for a status
// record, and a control character could split it or garble the operator's view.
QByteArray echoable(QByteArrayView text)
{
    QByteArray out = text.first(std::min(text.size(), MaxEchoedChars)).toByteArray();
    for (char &c : out) {
        // Where char is signed, bytes from 128 up are negative and would pass for control
        // characters without the cast.
        if (uchar(c) < 32 || uchar(c) == 127 || c == ';')
            c = '?';
    }
    if (text.size() > MaxEchoedChars)
        out.append("...");
    return out;
}

// The whole word must be a number that fits an int: "12x" fails. value is overwritten even then,
// so look at the result first.
bool parseWhole(QByteArrayView word, int &value)
{
    bool ok = false;
    value = QByteArray(word.data(), word.size()).toInt(&ok, 10);
    return ok;
}

} // namespace

struct ShakerModel::Command
{
    QByteArrayView name;  // matched without regard to case
    QByteArrayView usage; // as HELP shows it
    QByteArrayView what;
    bool takesNumber;
    QByteArray (ShakerModel::*run)(QByteArrayView);
};

// The span only points at the table, which is static so that it outlives the call.
std::span<const ShakerModel::Command> ShakerModel::commands()
{
    // HELP prints these texts as they stand: none may hold a ";".
    static const Command table[] = {
        {"GetLog", "GetLog", "one status record", false, &ShakerModel::getLog},
        {"START", "START", "start shaking at the set speed", false, &ShakerModel::start},
        {"STOP", "STOP", "stop shaking, ends a running program", false, &ShakerModel::stop},
        {"SPEED", "SPEED n", "set speed, 20..500 rpm", true, &ShakerModel::setSpeed},
        {"PROGRAM", "PROGRAM n", "run program n (1..9), 0 ends it", true, &ShakerModel::runProgram},
        {"ALARM", "ALARM", "raise an alarm: stop at once, not ready", false, &ShakerModel::raiseAlarm},
        {"RESET", "RESET", "clear the alarm", false, &ShakerModel::resetAlarm},
        {"STATUS", "STATUS", "the state in one line", false, &ShakerModel::status},
        {"HELP", "HELP", "this list", false, &ShakerModel::help},
    };
    return table;
}

ShakerModel::Program ShakerModel::program(int number)
{
    // Number 0 wraps to a huge index, for which at() throws std::out_of_range; callers check the
    // range first.
    return Programs.at(size_t(number - 1));
}

// Members are initialized in the order the class declares them, so m_clock must stay ahead of
// m_nowMs. The parameter has been moved from by then, hence the call on the member.
ShakerModel::ShakerModel(Clock clock)
    : m_clock(std::move(clock))
    , m_nowMs(m_clock())
    , m_powerOnMs(m_nowMs)
    , m_runMs(HourMeterAtPowerOnMs)
{
}

QByteArray ShakerModel::overlongLineAnswer()
{
    return line("ERR line too long, at most " + QByteArray::number(MaxLineChars) + " characters");
}

QByteArray ShakerModel::handleLine(QByteArrayView raw)
{
    // Before the handler runs, so that the time already passed is reckoned with the old settings
    // and a program that is over has ended.
    advance();
    // Also removes a trailing CR and reduces inner whitespace to single spaces, so the split
    // yields no empty words.
    const QByteArray text = raw.toByteArray().simplified();
    if (text.isEmpty())
        return {};
    const QList<QByteArray> words = text.split(' ');
    const auto &table = commands();
    const auto command = std::find_if(table.begin(), table.end(), [&](const Command &c) {
        return c.name.compare(words.front(), Qt::CaseInsensitive) == 0;
    });
    if (command == table.end())
        return line("ERR unknown command: " + echoable(text));
    if (words.size() != (command->takesNumber ? 2 : 1))
        return line("ERR usage: " + command->usage.toByteArray());
    return (this->*command->run)(command->takesNumber ? QByteArrayView(words[1]) : QByteArrayView());
}

void ShakerModel::advance()
{
    const qint64 now = m_clock();
    // A program's end changes what the drive does, so time is stepped up to it exactly.
    for (;;) {
        // Checked before the time, so a program due exactly now still ends in this call. With its
        // end at 30000 and now at 31000, the drive runs up to 30000 and ramps down for the last
        // 1000 ms.
        if (m_programActive && m_programEndMs <= m_nowMs)
            endProgram();
        if (m_nowMs >= now)
            break;
        const qint64 until = m_programActive ? std::min(now, m_programEndMs) : now;
        advanceBy(until - m_nowMs);
        m_nowMs = until;
    }
}

void ShakerModel::advanceBy(qint64 ms)
{
    const qint64 before = m_speedMilliRpm;
    const qint64 target = m_driveOn ? qint64(m_speedSet) * 1000 : 0;
    const qint64 step = qint64(RampRpmPerSecond) * ms; // rpm/s is milli-rpm per ms
    // Clamped at the target, so a long step can't overshoot: from 0 to 150 rpm takes 3000 ms
    // however it is divided.
    m_speedMilliRpm = before < target ? std::min(target, before + step) : std::max(target, before - step);
    // A step that ends at standstill counts only the ms the platform still needed to stop, rounded
    // up: 120 milli-rpm at 50 per ms adds 3 ms.
    if (m_speedMilliRpm > 0)
        m_runMs += ms;
    else if (before > 0)
        m_runMs += (before + RampRpmPerSecond - 1) / RampRpmPerSecond;

    const qint64 heat = TempMicroCPerMs * ms;
    m_tempMicroC = m_tempMicroC < m_tempSetMicroC ? std::min(m_tempSetMicroC, m_tempMicroC + heat)
                                                  : std::max(m_tempSetMicroC, m_tempMicroC - heat);
}

// The number and set speed stay: the record goes on showing the last program, and START would run
// at its speed.
void ShakerModel::endProgram()
{
    m_programActive = false;
    m_driveOn = false;
}

QByteArray ShakerModel::statusRecord()
{
    advance();
    // Above zero while a program is active, since advance has ended one that is due; rounded up
    // below, 1 ms left shows as 1 s.
    const qint64 leftMs = m_programActive ? m_programEndMs - m_nowMs : 0;
    // The order is that of the Field enum, which counts from 1. Temperatures round to the nearest
    // tenth; run hours and uptime are cut off.
    const QByteArray fields[FieldCount] = {
        "LOG",
        flag(inMotion()),
        QByteArray::number(m_speedSet),
        QByteArray::number((m_speedMilliRpm + 500) / 1000),
        oneDecimal((m_tempSetMicroC + 50'000) / 100'000),
        oneDecimal((m_tempMicroC + 50'000) / 100'000),
        QByteArray::number(m_programNumber),
        flag(m_programActive),
        QByteArray::number((leftMs + 999) / 1000),
        QByteArray::number(m_programNumber ? program(m_programNumber).seconds : 0),
        flag(m_alarm),
        QByteArray::number(m_errorCode),
        oneDecimal(m_runMs / 360'000),
        QByteArray::number((m_nowMs - m_powerOnMs) / 1000),
        flag(!m_alarm),
        QByteArray::number(++m_sequence),
        FirmwareVersion.toByteArray(),
    };
    QByteArray record;
    for (const QByteArray &field : fields)
        record += field + ';';
    return line(record);
}

QByteArray ShakerModel::getLog(QByteArrayView)
{
    return statusRecord();
}

QByteArray ShakerModel::start(QByteArrayView)
{
    if (m_alarm)
        return line("ERR alarm active, send RESET first");
    // A program under way keeps its end time.
    m_driveOn = true;
    return line("OK START");
}

QByteArray ShakerModel::stop(QByteArrayView)
{
    // The speed is left to ramp down, so the shaker still counts as in motion until it reaches
    // zero.
    m_driveOn = false;
    m_programActive = false;
    return line("OK STOP");
}

QByteArray ShakerModel::setSpeed(QByteArrayView arg)
{
    int rpm = 0;
    if (!parseWhole(arg, rpm))
        return line("ERR usage: SPEED n");
    if (rpm < MinSpeed || rpm > MaxSpeed) {
        return line("ERR speed out of range (" + QByteArray::number(MinSpeed) + ".."
                    + QByteArray::number(MaxSpeed) + " rpm): " + echoable(arg));
    }
    // Also changes the speed of a running program, but not its end.
    m_speedSet = rpm;
    return line("OK SPEED " + QByteArray::number(rpm));
}

QByteArray ShakerModel::runProgram(QByteArrayView arg)
{
    int number = 0;
    if (!parseWhole(arg, number))
        return line("ERR usage: PROGRAM n");
    if (number < 0 || number > ProgramCount)
        return line("ERR program out of range (0.." + QByteArray::number(ProgramCount) + "): " + echoable(arg));
    // Ahead of the alarm check, so it is accepted during an alarm. Without an active program the
    // drive is left alone, and shaking begun by START goes on.
    if (number == 0) {
        if (m_programActive)
            endProgram();
        return line("OK PROGRAM 0");
    }
    if (m_alarm)
        return line("ERR alarm active, send RESET first");
    const Program p = program(number);
    m_programNumber = number;
    m_programActive = true;
    // Counts from m_nowMs, which handleLine has just brought up to date; a program already running
    // is simply replaced.
    m_programEndMs = m_nowMs + qint64(p.seconds) * 1000;
    m_speedSet = p.speed;
    m_driveOn = true;
    return line("OK PROGRAM " + QByteArray::number(number) + ": " + QByteArray::number(p.speed) + " rpm for "
                + QByteArray::number(p.seconds) + " s");
}

QByteArray ShakerModel::raiseAlarm(QByteArrayView)
{
    // The brake holds the platform: no spin-down, motion ends now.
    m_alarm = true;
    m_errorCode = ErrorOperatorAlarm;
    m_driveOn = false;
    m_programActive = false;
    m_speedMilliRpm = 0;
    return line("OK ALARM");
}

QByteArray ShakerModel::resetAlarm(QByteArrayView)
{
    // The drive stays off; motion needs a new START or PROGRAM.
    m_alarm = false;
    m_errorCode = 0;
    return line("OK RESET");
}

QByteArray ShakerModel::status(QByteArrayView)
{
    // Readable rather than parseable, and free of ";" so the panel never takes it for a record.
    QByteArray text = "STATUS " + QByteArray(inMotion() ? "moving" : "standing") + ", speed "
                      + QByteArray::number((m_speedMilliRpm + 500) / 1000) + "/" + QByteArray::number(m_speedSet)
                      + " rpm, temperature " + oneDecimal((m_tempMicroC + 50'000) / 100'000) + "/"
                      + oneDecimal((m_tempSetMicroC + 50'000) / 100'000) + " C, ";
    // Seconds left are rounded up as in the record, so both agree.
    if (m_programActive) {
        text += "program " + QByteArray::number(m_programNumber) + " "
                + QByteArray::number((m_programEndMs - m_nowMs + 999) / 1000) + " s left, ";
    } else {
        text += "no program, ";
    }
    text += m_alarm ? "ALARM " + QByteArray::number(m_errorCode) : QByteArray("ready");
    return line(text);
}

QByteArray ShakerModel::help(QByteArrayView)
{
    QByteArray text;
    // Pads the usage to 12 columns: "PROGRAM n" gets three spaces. A longer usage isn't cut, but
    // would run into its description.
    for (const Command &c : commands())
        text += line(c.usage.toByteArray().leftJustified(12, ' ') + c.what.toByteArray());
    return text;
}
