/*
 * Drives the shaker model directly, with a clock the test sets by hand, so ramps, countdowns and
 * heating are checked at exact milliseconds without waiting. A row's script first brings a new
 * model into some state; then one more line is sent, and its answer is compared with the row.
 * Status records are split into fields and also decoded with LineFormat, so the two readings must
 * agree. Other answers are compared byte for byte and must not pass for a status record. Each row
 * makes its own model, so no state carries over between rows.
 */
#include "device/LineFormat.h"
#include "sim/ShakerModel.h"

#include <QtTest>

namespace {

// One command line, sent once the clock shows atMs.
struct Step
{
    qint64 atMs;
    QByteArray line;
};
using Script = QList<Step>;
using Fields = QList<QPair<int, QByteArray>>; // field number (from 1), expected text

// A model on a clock the test sets; runs a script of commands on it.
class Bench
{
    qint64 m_nowMs = 0; // first: the model reads the clock as it is made

public:
    // The lambda captures this bench's address and the model reads through it whatever at() set
    // last, so a bench has to stay where it was made.
    ShakerModel model{[this] { return m_nowMs; }};

    // The answers are dropped here, so a command refused within a script shows only in the record
    // or answer asked for afterwards.
    void run(const Script &script)
    {
        // The clock is set to atMs, not advanced by it: list the steps in rising time, or the
        // model sees time run backwards.
        for (const Step &step : script) {
            at(step.atMs);
            model.handleLine(step.line);
        }
    }
    void at(qint64 ms) { m_nowMs = ms; }
};

// The fields of a record; fails the test unless every field is followed by ";" and the record
// ends CR LF.
QList<QByteArray> recordFields(const QByteArray &record)
{
    if (!record.endsWith("\r\n")) {
        // qFail only records the failure and does not leave the function, hence the return. The
        // empty list then stops record() at its size check.
        QTest::qFail("record does not end CR LF", __FILE__, __LINE__);
        return {};
    }
    // "LOG;0;\r\n" loses its CR LF and splits into "LOG", "0" and "". The empty last part proves
    // the closing ";" and is taken off, leaving the two real fields.
    QList<QByteArray> fields = record.chopped(2).split(';');
    if (fields.takeLast() != "") {
        QTest::qFail("last field not followed by ;", __FILE__, __LINE__);
        return {};
    }
    return fields;
}

} // namespace

// The macro specializes a Qt template and so cannot stand in the unnamed namespace; it lets the
// test tables hold these two types.
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(Fields)

class TestShakerModel : public QObject
{
    Q_OBJECT

private slots:
    void record_data();
    void record();
    void answers_data();
    void answers();
    void helpNamesEveryCommand_data();
    void helpNamesEveryCommand();
};

void TestShakerModel::record_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<qint64>("askAtMs");
    // A row lists just the fields its case is about. The four flags are checked for form in every
    // row, listed or not.
    QTest::addColumn<Fields>("expected");

    using F = Fields;
    const Script started{{0, "START"}};
    const Script program2{{0, "PROGRAM 2"}}; // 150 rpm for 60 s

    QTest::newRow("power-on: standing, no program, no alarm, ready")
        << Script{} << qint64(0)
        << F{{1, "LOG"}, {2, "0"}, {3, "150"}, {4, "0"}, {7, "0"}, {8, "0"}, {11, "0"}, {12, "0"}, {15, "1"}};
    // Motion is reported from the moment of START, while the speed is still 0: field 2 cannot be
    // taken from the speed alone.
    QTest::newRow("START: in motion at once") << started << qint64(0) << F{{2, "1"}, {4, "0"}};
    // The ramp is 50 rpm per second: 50 after one second, and the default 150 after three.
    QTest::newRow("START: ramping up") << started << qint64(1000) << F{{2, "1"}, {4, "50"}};
    QTest::newRow("START: set speed reached") << started << qint64(10'000) << F{{4, "150"}};
    // Spinning down runs at the same rate: one second after STOP, 150 - 50 = 100 rpm. After three
    // seconds, at 13'000, the shaker stands.
    QTest::newRow("STOP: in motion while spinning down")
        << Script{{0, "START"}, {10'000, "STOP"}} << qint64(11'000) << F{{2, "1"}, {4, "100"}};
    QTest::newRow("STOP: standing once spun down")
        << Script{{0, "START"}, {10'000, "STOP"}} << qint64(13'000) << F{{2, "0"}, {4, "0"}};
    // 300 rpm takes 6 s at 50 rpm per second, so at 10 s the ramp is over.
    QTest::newRow("SPEED in range: becomes the set speed and is reached")
        << Script{{0, "SPEED 300"}, {0, "START"}} << qint64(10'000) << F{{3, "300"}, {4, "300"}};
    QTest::newRow("SPEED above range: set speed kept") << Script{{0, "SPEED 501"}} << qint64(0) << F{{3, "150"}};
    QTest::newRow("SPEED below range: set speed kept") << Script{{0, "SPEED 19"}} << qint64(0) << F{{3, "150"}};

    // Unlike STOP, the alarm has no spin-down: the record asked for in the same millisecond
    // already shows speed 0.
    QTest::newRow("ALARM: motion ends at once, not ready")
        << Script{{0, "START"}, {10'000, "ALARM"}} << qint64(10'000)
        << F{{2, "0"}, {4, "0"}, {11, "1"}, {12, "1"}, {15, "0"}};
    QTest::newRow("ALARM: aborts a program")
        << Script{{0, "PROGRAM 3"}, {1000, "ALARM"}} << qint64(1000) << F{{8, "0"}, {9, "0"}, {11, "1"}};
    // Asked 5 s later, so that a START wrongly accepted would show as motion.
    QTest::newRow("ALARM: START refused while raised")
        << Script{{0, "ALARM"}, {0, "START"}} << qint64(5000) << F{{2, "0"}, {11, "1"}};
    QTest::newRow("ALARM: PROGRAM refused while raised")
        << Script{{0, "ALARM"}, {0, "PROGRAM 1"}} << qint64(5000) << F{{2, "0"}, {8, "0"}};
    // RESET clears the alarm but does not resume the run that the alarm cut short; that takes a
    // new START.
    QTest::newRow("RESET: alarm cleared, ready, still standing")
        << Script{{0, "START"}, {5000, "ALARM"}, {6000, "RESET"}} << qint64(6000)
        << F{{2, "0"}, {11, "0"}, {12, "0"}, {15, "1"}};
    QTest::newRow("RESET: START works again")
        << Script{{0, "ALARM"}, {1000, "RESET"}, {1000, "START"}} << qint64(1000) << F{{2, "1"}};

    QTest::newRow("PROGRAM: running with its speed and time")
        << program2 << qint64(0) << F{{2, "1"}, {3, "150"}, {7, "2"}, {8, "1"}, {9, "60"}, {10, "60"}};
    QTest::newRow("PROGRAM: time left counts down") << program2 << qint64(20'000) << F{{8, "1"}, {9, "40"}};
    // The time left is rounded up: 0.5 s still reads 1, so an active program does not show 0 here.
    QTest::newRow("PROGRAM: still active just before its end") << program2 << qint64(59'500) << F{{8, "1"}, {9, "1"}};
    // At exactly 60 s the program is over but the speed is still 150. The program number stays at
    // 2; only the active flag and the time left go to 0.
    QTest::newRow("PROGRAM: ends by itself, spinning down")
        << program2 << qint64(60'000) << F{{2, "1"}, {4, "150"}, {7, "2"}, {8, "0"}, {9, "0"}};
    // 150 rpm at 50 rpm per second needs 3 s, so motion ends at 63 s.
    QTest::newRow("PROGRAM: standing after its spin-down") << program2 << qint64(63'000) << F{{2, "0"}, {8, "0"}};
    QTest::newRow("PROGRAM 0 ends a running program")
        << Script{{0, "PROGRAM 3"}, {1000, "PROGRAM 0"}} << qint64(1000) << F{{8, "0"}, {9, "0"}};
    QTest::newRow("STOP ends a running program")
        << Script{{0, "PROGRAM 3"}, {1000, "STOP"}} << qint64(1000) << F{{8, "0"}, {9, "0"}};
    QTest::newRow("PROGRAM out of range: nothing starts")
        << Script{{0, "PROGRAM 10"}} << qint64(0) << F{{2, "0"}, {7, "0"}, {8, "0"}};

    // Heating starts at 22.0 and gains 0.1 degree per second: 10 s give 23.0.
    QTest::newRow("temperature: climbing from ambient") << Script{} << qint64(10'000) << F{{5, "37.0"}, {6, "23.0"}};
    // The 15 degrees from 22.0 to 37.0 take 150 s, so at 200 s an uncapped climb would read 42.0.
    QTest::newRow("temperature: holds its set point") << Script{} << qint64(200'000) << F{{6, "37.0"}};
    // 360 s are 0.1 h, the smallest step the field shows: 1287.4 becomes 1287.5.
    QTest::newRow("run hours: counted while shaking") << started << qint64(360'000) << F{{13, "1287.5"}};
    QTest::newRow("run hours: not counted while standing") << Script{} << qint64(360'000) << F{{13, "1287.4"}};
    // Cut off, not rounded: 61.9 s read 61, whereas a program's time left is rounded up.
    QTest::newRow("uptime: whole seconds since power-on") << Script{} << qint64(61'900) << F{{14, "61"}};
    // The script takes records 1 and 2, and the GetLog sent by record() is the third. The
    // lower-case one must count too.
    QTest::newRow("sequence: every record numbered")
        << Script{{0, "GetLog"}, {0, "getlog"}} << qint64(0) << F{{16, "3"}};
}

void TestShakerModel::record()
{
    QFETCH(Script, script);
    QFETCH(qint64, askAtMs);
    QFETCH(Fields, expected);

    Bench bench;
    bench.run(script);
    bench.at(askAtMs);
    const QByteArray record = bench.model.handleLine("GetLog");

    const QList<QByteArray> fields = recordFields(record);
    // Has to come before the lookups below, which index the list without a check of their own.
    QVERIFY2(fields.size() >= 16, record.constData());
    QCOMPARE(fields.size(), ShakerModel::FieldCount);
    for (const auto &[number, text] : expected)
        QVERIFY2(fields[number - 1] == text, qPrintable(QStringLiteral("field %1 in %2").arg(number).arg(record)));

    // The panel's own reading of the record must agree with the fields.
    QVERIFY(LineFormat::isStatusRecord(record));
    const LineFormat::StatusFlags flags = LineFormat::decodeStatus(record);
    QCOMPARE(flags.inMotion, fields[ShakerModel::InMotion - 1] == "1");
    QCOMPARE(flags.programActive, fields[ShakerModel::ProgramActive - 1] == "1");
    QCOMPARE(flags.alarm, fields[ShakerModel::Alarm - 1] == "1");
    QCOMPARE(flags.ready, fields[ShakerModel::Ready - 1] == "1");
    // The comparisons above treat anything but "1" as unset, so a "2" or an empty field could slip
    // through them; here the text must be exactly "0" or "1".
    for (int flag : {ShakerModel::InMotion, ShakerModel::ProgramActive, ShakerModel::Alarm, ShakerModel::Ready})
        QVERIFY2(fields[flag - 1] == "0" || fields[flag - 1] == "1", record.constData());
}

void TestShakerModel::answers_data()
{
    QTest::addColumn<Script>("setup");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");

    const Script alarm{{0, "ALARM"}};

    QTest::newRow("START") << Script{} << QByteArray("START") << QByteArray("OK START\r\n");
    QTest::newRow("START while the alarm is raised")
        << alarm << QByteArray("START") << QByteArray("ERR alarm active, send RESET first\r\n");
    QTest::newRow("STOP") << Script{} << QByteArray("STOP") << QByteArray("OK STOP\r\n");
    QTest::newRow("SPEED in range") << Script{} << QByteArray("SPEED 300") << QByteArray("OK SPEED 300\r\n");
    // Both ends of the range are valid: 20 and 500 are taken, 19 and 501 refused.
    QTest::newRow("SPEED lowest") << Script{} << QByteArray("SPEED 20") << QByteArray("OK SPEED 20\r\n");
    QTest::newRow("SPEED highest") << Script{} << QByteArray("SPEED 500") << QByteArray("OK SPEED 500\r\n");
    QTest::newRow("SPEED above range")
        << Script{} << QByteArray("SPEED 501") << QByteArray("ERR speed out of range (20..500 rpm): 501\r\n");
    QTest::newRow("SPEED below range")
        << Script{} << QByteArray("SPEED 19") << QByteArray("ERR speed out of range (20..500 rpm): 19\r\n");
    QTest::newRow("SPEED not a number") << Script{} << QByteArray("SPEED fast") << QByteArray("ERR usage: SPEED n\r\n");
    QTest::newRow("SPEED without a number") << Script{} << QByteArray("SPEED") << QByteArray("ERR usage: SPEED n\r\n");
    QTest::newRow("PROGRAM") << Script{} << QByteArray("PROGRAM 3")
                             << QByteArray("OK PROGRAM 3: 200 rpm for 120 s\r\n");
    // 0 is a valid argument that ends a program, so its answer carries no speed or time, and it is
    // accepted with no program running.
    QTest::newRow("PROGRAM 0") << Script{} << QByteArray("PROGRAM 0") << QByteArray("OK PROGRAM 0\r\n");
    QTest::newRow("PROGRAM out of range")
        << Script{} << QByteArray("PROGRAM 10") << QByteArray("ERR program out of range (0..9): 10\r\n");
    QTest::newRow("PROGRAM while the alarm is raised")
        << alarm << QByteArray("PROGRAM 1") << QByteArray("ERR alarm active, send RESET first\r\n");
    QTest::newRow("ALARM") << Script{} << QByteArray("ALARM") << QByteArray("OK ALARM\r\n");
    QTest::newRow("RESET") << alarm << QByteArray("RESET") << QByteArray("OK RESET\r\n");
    QTest::newRow("STATUS at power-on")
        << Script{} << QByteArray("STATUS")
        << QByteArray("STATUS standing, speed 0/150 rpm, temperature 22.0/37.0 C, no program, ready\r\n");
    QTest::newRow("STATUS with a program running")
        << Script{{0, "PROGRAM 2"}} << QByteArray("STATUS")
        << QByteArray("STATUS moving, speed 0/150 rpm, temperature 22.0/37.0 C, program 2 60 s left, ready\r\n");
    QTest::newRow("STATUS with the alarm raised")
        << alarm << QByteArray("STATUS")
        << QByteArray("STATUS standing, speed 0/150 rpm, temperature 22.0/37.0 C, no program, ALARM 1\r\n");

    QTest::newRow("lower case") << Script{} << QByteArray("start") << QByteArray("OK START\r\n");
    QTest::newRow("blanks around and between words")
        << Script{} << QByteArray(" \tSPEED   300 ") << QByteArray("OK SPEED 300\r\n");
    QTest::newRow("CR of the line ending still attached") << Script{} << QByteArray("STOP\r") << QByteArray("OK STOP\r\n");
    QTest::newRow("argument where none is taken") << Script{} << QByteArray("START 5") << QByteArray("ERR usage: START\r\n");
    QTest::newRow("unknown command named in the error")
        << Script{} << QByteArray("FOO") << QByteArray("ERR unknown command: FOO\r\n");
    // Each ";" becomes "?", one for one. Echoed as it came, the text could bring record separators
    // into an answer.
    QTest::newRow("unknown command's semicolons masked, the error is no record")
        << Script{} << QByteArray("X;1;1;") << QByteArray("ERR unknown command: X?1?1?\r\n");
    // The hex escape ends at "[", which is no hex digit, so the input holds one ESC byte. Only
    // that byte is masked; the printable "[2J" stays.
    QTest::newRow("unknown command's control characters masked")
        << Script{} << QByteArray("A\x1b[2J") << QByteArray("ERR unknown command: A?[2J\r\n");
    // Ignored means an empty answer, not even a bare CR LF.
    QTest::newRow("empty line ignored") << Script{} << QByteArray("") << QByteArray();
    QTest::newRow("blank line ignored") << Script{} << QByteArray(" \r") << QByteArray();
}

void TestShakerModel::answers()
{
    QFETCH(Script, setup);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);

    Bench bench;
    bench.run(setup);
    const QByteArray answer = bench.model.handleLine(line);
    QCOMPARE(answer, expected);
    // An empty answer is let through, since ignored lines have none to judge.
    QVERIFY(answer.isEmpty() || !LineFormat::isStatusRecord(answer));
}

void TestShakerModel::helpNamesEveryCommand_data()
{
    QTest::addColumn<QByteArray>("command");
    for (const char *command : {"GetLog", "START", "STOP", "SPEED", "PROGRAM", "ALARM", "RESET", "STATUS", "HELP"})
        QTest::newRow(command) << QByteArray(command);
}

void TestShakerModel::helpNamesEveryCommand()
{
    QFETCH(QByteArray, command);

    Bench bench;
    const QByteArray help = bench.model.handleLine("HELP");
    QVERIFY(help.endsWith("\r\n"));
    // Equal counts mean that every LF has its CR, so no help line ends in a bare LF.
    QCOMPARE(help.count('\n'), help.count("\r\n"));
    QVERIFY2(!LineFormat::isStatusRecord(help), help.constData());
    // Each command must open a help line and be followed by a blank; a mention in the middle of
    // another command's text does not count.
    const QList<QByteArray> lines = QByteArray(help).replace("\r\n", "\n").split('\n');
    QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QByteArray &l) { return l.startsWith(command + ' '); }),
             help.constData());
    // Sent without arguments, SPEED and PROGRAM may answer with an error. Only "unknown command"
    // would show that the help names something the model does not take.
    QVERIFY(!bench.model.handleLine(command).startsWith("ERR unknown command"));
}

QTEST_GUILESS_MAIN(TestShakerModel)
#include "tst_shaker_model.moc"
