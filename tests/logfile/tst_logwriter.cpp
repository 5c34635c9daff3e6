// The log writer on its own, batch by batch, as reception hands them over: what the file holds
// afterwards and what the status bar's log part is told. Texts in a row's batches are separated
// by '|'; one that ends in '+' is a piece of a long record that goes on (no LF yet); "P" stands
// for a piece as long as reception hands on (LineFormat::MaxPending). Steps that are not a
// batch begin with '!':
//   !cut       the line ended in the middle of a record (recordCut())
//   !off B     the batch B with logging off (no file name)
//   !limit N B the batch B while the file may grow to N bytes only (as a disk that fills up)
//   !appendonly  the file made append-only (chattr +a) from here on
//   !rename    the file renamed, as log rotation does; the old one is <log>.1
//   !append T  another program appends T to the file

#include "AppendOnly.h"
#include "FileSizeLimit.h"
#include "logfile/LogFlusher.h"
#include "logfile/LogWriter.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

namespace {

const QByteArray Piece(LineFormat::MaxPending, 'p');

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

// "P" and "\r\n" spelt out in an expected file.
QByteArray spelt(QByteArray text)
{
    return text.replace("P", Piece).replace("\\r", "\r").replace("\\n", "\n");
}

QList<LineFormat::RxText> batch(const QByteArray &spec)
{
    QList<LineFormat::RxText> texts;
    for (QByteArray text : spec.split('|')) {
        const bool goesOn = text.endsWith('+');
        if (goesOn)
            text.chop(1);
        texts.append({text == "P" ? Piece : text, !goesOn});
    }
    return texts;
}

} // namespace

class TestLogWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void batches_data();
    void batches();
    void touchKeepsContents();
    void longRecordCutBackWhenWriteFails();
    void longRecordNotLoggedWhenLoggingStops();
    void nextRecordOnALineOfItsOwn_data();
    void nextRecordOnALineOfItsOwn();
    void finishWaitsForTheFlush();
    void flushThatWorkedTellsNothing();
};

void TestLogWriter::initTestCase()
{
    // A write past the file-size limit fails with EFBIG instead of ending the process, as in
    // the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestLogWriter::batches_data()
{
    QTest::addColumn<QByteArray>("before"); // the file before the first batch; "<none>": no file
    QTest::addColumn<QList<QByteArray>>("steps");
    QTest::addColumn<QByteArray>("after");  // the file at the end; "\r\n" and "P" spelt out
    QTest::addColumn<QString>("state");     // a pattern of the status part; %1 the file's name
    QTest::addColumn<qint64>("lost");       // lostRecords() at the end
    QTest::addColumn<int>("told");          // stateChanged calls: changes no write showed

    const QString failing = QStringLiteral("^Log not written: %1");
    const QString resumed = QStringLiteral("^Log resumed at \\d\\d:\\d\\d:\\d\\d after 1 record lost since \\d\\d:\\d\\d:\\d\\d \\(%1");
    using Steps = QList<QByteArray>;

    // Assembling a batch.
    QTest::newRow("whole records in one batch, one line each")
        << QByteArray("<none>") << Steps{"a;|b;|c;"} << QByteArray("a;\\r\\nb;\\r\\nc;\\r\\n") << "^$" << 0LL << 0;
    QTest::newRow("a long record over three batches on one line")
        << QByteArray("<none>") << Steps{"a;|x+", "P+", "y|b;"} << QByteArray("a;\\r\\nxPy\\r\\nb;\\r\\n") << "^$" << 0LL
        << 0;
    QTest::newRow("an empty text is an empty line")
        << QByteArray("<none>") << Steps{"|a;"} << QByteArray("\\r\\na;\\r\\n") << "^$" << 0LL << 0;

    // The line end first.
    QTest::newRow("file ending mid-line gets CR LF first")
        << QByteArray("old") << Steps{"a;"} << QByteArray("old\\r\\na;\\r\\n") << "^$" << 0LL << 0;
    QTest::newRow("file ending in CR gets its LF first")
        << QByteArray("old\r") << Steps{"a;"} << QByteArray("old\\r\\na;\\r\\n") << "^$" << 0LL << 0;
    QTest::newRow("file ending in LF alone gets nothing")
        << QByteArray("old\n") << Steps{"a;"} << QByteArray("old\\na;\\r\\n") << "^$" << 0LL << 0;
    QTest::newRow("another program's text between two batches")
        << QByteArray("<none>") << Steps{"a;", "!append note", "b;"} << QByteArray("a;\\r\\nnote\\r\\nb;\\r\\n") << "^$"
        << 0LL << 0;

    // Committing, and taking back what a record that did not end left.
    QTest::newRow("a record cut by a drop is taken back")
        << QByteArray("<none>") << Steps{"a;|P+", "P+", "!cut", "b;"} << QByteArray("a;\\r\\nb;\\r\\n") << "^$" << 0LL
        << 0;
    QTest::newRow("logging off in a long record: taken back, its rest not written")
        << QByteArray("<none>") << Steps{"a;|P+", "!off P+", "tail|b;"} << QByteArray("a;\\r\\nb;\\r\\n") << "^$" << 0LL
        << 0;
    QTest::newRow("renamed in a long record: the old file is cut back, the new one starts whole")
        << QByteArray("<none>") << Steps{"a;|P+", "!rename", "tail|b;"} << QByteArray("b;\\r\\n")
        << resumed.arg(QStringLiteral("%1 was moved or deleted while a record was being written\\)$")) << 0LL << 0;

    // Cutting back after a failure.
    QTest::newRow("the disk fills mid-batch: the file keeps its whole records")
        << QByteArray("<none>") << Steps{"!limit 10 a;|b;|c;"} << QByteArray("a;\\r\\nb;\\r\\n")
        << failing.arg(QStringLiteral("%1: File too large \\(1 record\\)$")) << 1LL << 0;
    QTest::newRow("the disk fills in a long record: its beginning is taken back")
        << QByteArray("<none>") << Steps{"a;|P+", "!limit 70000 P+", "tail|b;"} << QByteArray("a;\\r\\nb;\\r\\n")
        << resumed.arg(QStringLiteral("%1: File too large\\)$")) << 0LL << 0;

    // An append-only file keeps what was written: said, counted, and the next record starts a
    // line of its own.
    const QString stays = QStringLiteral("%1 keeps half a record, which could not be taken back: Operation not permitted");
    QTest::newRow("append-only, a drop in a long record")
        << QByteArray("<none>") << Steps{"a;|P+", "!appendonly", "!cut"} << QByteArray("a;\\r\\nP")
        << failing.arg(stays + QStringLiteral(" \\(1 record\\)$")) << 1LL << 1;
    QTest::newRow("append-only, a drop in a long record, then the next record")
        << QByteArray("<none>") << Steps{"a;|P+", "!appendonly", "!cut", "b;"} << QByteArray("a;\\r\\nP\\r\\nb;\\r\\n")
        << resumed.arg(stays + QStringLiteral("\\)$")) << 0LL << 1;
    QTest::newRow("append-only, logging off in a long record")
        << QByteArray("<none>") << Steps{"a;|P+", "!appendonly", "!off P+"} << QByteArray("a;\\r\\nP")
        << failing.arg(stays + QStringLiteral(" \\(1 record\\)$")) << 1LL << 0;
    QTest::newRow("append-only, the disk fills in a long record")
        << QByteArray("<none>") << Steps{"a;|P+", "!appendonly", "!limit 70000 P+"}
        << QByteArray("a;\\r\\n") + QByteArray(70000 - 4, 'p')
        << failing.arg(QStringLiteral("%1: File too large; it keeps half a record, which could not be taken back: "
                                      "Operation not permitted \\(1 record\\)$"))
        << 1LL << 0;
}

void TestLogWriter::batches()
{
    QFETCH(QByteArray, before);
    QFETCH(QList<QByteArray>, steps);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("log.csv"));
    if (before != "<none>") {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
    }
    std::optional<AppendOnly> appendOnly;
    int changes = 0;
    {
        LogWriter writer;
        writer.stateChanged = [&] { ++changes; };
        for (const QByteArray &step : steps) {
            const qsizetype space = step.indexOf(' ');
            const QByteArray word = space < 0 ? step : step.left(space);
            const QByteArray rest = space < 0 ? QByteArray() : step.mid(space + 1);
            if (word == "!cut") {
                writer.recordCut();
            } else if (word == "!off") {
                writer.write(QString(), batch(rest));
            } else if (word == "!limit") {
                const qsizetype at = rest.indexOf(' ');
                FileSizeLimit limit(rest.left(at).toULongLong());
                const QByteArray texts = rest.mid(at + 1);
                QVERIFY(limit.isValid());
                writer.write(name, batch(texts));
            } else if (word == "!appendonly") {
                appendOnly.emplace(name);
                if (!appendOnly->isValid())
                    QSKIP(qPrintable(appendOnly->reason()));
            } else if (word == "!rename") {
                QVERIFY(QFile::rename(name, name + QStringLiteral(".1")));
            } else if (word == "!append") {
                QFile file(name);
                QVERIFY(file.open(QIODevice::Append) && file.write(rest) == rest.size());
            } else {
                writer.write(name, batch(step));
            }
        }
        QFETCH(QString, state);
        const QRegularExpression pattern(state.contains(QLatin1String("%1")) ? state.arg(QRegularExpression::escape(name))
                                                                             : state);
        QVERIFY2(pattern.match(writer.stateText()).hasMatch(), qPrintable(writer.stateText()));
        QFETCH(qint64, lost);
        QCOMPARE(writer.lostRecords(), lost);
        QFETCH(int, told);
        QCOMPARE(changes, told);
    }
    if (appendOnly)
        appendOnly->lift();
    QFETCH(QByteArray, after);
    QCOMPARE(contents(name), spelt(after));
    if (steps.contains("!rename"))
        QCOMPARE(contents(name + QStringLiteral(".1")), QByteArray("a;\r\n"));
}

void TestLogWriter::touchKeepsContents()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("log.csv"));
    LogWriter writer;
    writer.touch(name);
    QCOMPARE(QFileInfo(name).size(), 0);
    writer.write(name, {{"a;", true}});
    writer.touch(name);
    QCOMPARE(contents(name), QByteArray("a;\r\n"));
    QCOMPARE(writer.stateText(), QString());
    const QString missing = dir.filePath(QStringLiteral("missing/log.csv"));
    writer.touch(missing);
    QCOMPARE(writer.stateText(), QStringLiteral("Log not written: %1: No such file or directory").arg(missing));
    QCOMPARE(writer.lostRecords(), 0);
}

void TestLogWriter::longRecordCutBackWhenWriteFails()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("log.csv"));
    LogWriter writer;
    const QByteArray piece(LineFormat::MaxPending, 'p');
    writer.write(name, {{"one;", true}, {piece, false}});
    QCOMPARE(contents(name), "one;\r\n" + piece); // the long record's first piece

    {
        FileSizeLimit limit(6 + piece.size() + 100);
        QVERIFY(limit.isValid());
        writer.write(name, {{piece, false}});
    }
    // Its beginning is taken back: the file ends with a whole record.
    QCOMPARE(contents(name), QByteArray("one;\r\n"));
    QCOMPARE(writer.lostRecords(), 1);
    QCOMPARE(writer.stateText(), QStringLiteral("Log not written: %1: File too large (1 record)").arg(name));

    // The rest of that record is not written as a record of its own; the next one is.
    writer.write(name, {{"tail", true}, {"two;", true}});
    QCOMPARE(contents(name), QByteArray("one;\r\ntwo;\r\n"));
    QVERIFY(writer.stateText().startsWith(QStringLiteral("Log resumed at ")));
    QVERIFY(writer.stateText().contains(QStringLiteral(" after 1 record lost since ")));
    QCOMPARE(writer.lostRecords(), 0);
}

void TestLogWriter::longRecordNotLoggedWhenLoggingStops()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("log.csv"));
    LogWriter writer;
    const QByteArray piece(LineFormat::MaxPending, 'p');
    writer.write(name, {{"one;", true}, {piece, false}});
    writer.write(QString(), {{piece, false}}); // logging off in the middle of the record
    QCOMPARE(contents(name), QByteArray("one;\r\n"));
    writer.write(name, {{"tail", true}, {"two;", true}}); // on again
    QCOMPARE(contents(name), QByteArray("one;\r\ntwo;\r\n"));

    // Begun while logging was off: none of it is written.
    writer.write(QString(), {{piece, false}});
    writer.write(name, {{piece, false}});
    writer.write(name, {{"tail", true}, {"three;", true}});
    QCOMPARE(contents(name), QByteArray("one;\r\ntwo;\r\nthree;\r\n"));
    QCOMPARE(writer.stateText(), QString());

    // Moved away in the middle of a record, then logging off: the beginning is taken back from
    // the file where it went, and nothing is made under the old name.
    writer.write(name, {{"four;", true}, {piece, false}});
    const QString moved = name + QStringLiteral(".1");
    QVERIFY(QFile::rename(name, moved));
    writer.write(QString(), {{"tail", true}});
    QCOMPARE(contents(moved), QByteArray("one;\r\ntwo;\r\nthree;\r\nfour;\r\n"));
    QVERIFY(!QFile::exists(name));
    QCOMPARE(writer.stateText(), QString());
}

void TestLogWriter::nextRecordOnALineOfItsOwn_data()
{
    QTest::addColumn<QByteArray>("before"); // the file before this run
    QTest::addColumn<QByteArray>("between"); // appended by another program between two records
    QTest::addColumn<QByteArray>("after");
    const QByteArray piece(LineFormat::MaxPending, 'p');
    QTest::newRow("half a long record left by a panel that was killed")
        << QByteArray("one;\r\n") + piece << QByteArray() << "one;\r\n" + piece + "\r\na;\r\nb;\r\n";
    QTest::newRow("another program's text between records")
        << QByteArray() << QByteArray("note") << QByteArray("a;\r\nnote\r\nb;\r\n");
    QTest::newRow("another program's line between records")
        << QByteArray() << QByteArray("note\n") << QByteArray("a;\r\nnote\nb;\r\n");
}

void TestLogWriter::nextRecordOnALineOfItsOwn()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, between);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("log.csv"));
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
    }
    LogWriter writer;
    writer.write(name, {{"a;", true}});
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::Append) && file.write(between) == between.size());
    }
    writer.write(name, {{"b;", true}});
    QFETCH(QByteArray, after);
    QVERIFY(contents(name) == after);
    QCOMPARE(writer.stateText(), QString());
}

void TestLogWriter::finishWaitsForTheFlush()
{
    // The panel's end waits for the last flush: nothing of the file is held open afterwards.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("log.csv"));
    LogWriter writer;
    writer.write(name, {{"a;", true}});
    QVERIFY(writer.syncPending());
    writer.finish();
    QVERIFY(!writer.syncPending());
    QCOMPARE(contents(name), QByteArray("a;\r\n"));
    writer.write(name, {{"b;", true}}); // nothing is written after the end
    QCOMPARE(contents(name), QByteArray("a;\r\n"));
}

void TestLogWriter::flushThatWorkedTellsNothing()
{
    // Each second of logging hands a flush over; one that worked must not wake the window's
    // thread to say so.
    QTemporaryDir dir;
    LogFile::Opened opened = LogFile::openForAppend(dir.filePath(QStringLiteral("log.csv")));
    QVERIFY(opened.file.isOpen());
    LogFlusher flusher;
    int told = 0;
    flusher.flush(std::move(opened.file), [&](int) { ++told; });
    QTRY_VERIFY(!flusher.busy());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(told, 0);
}

QTEST_GUILESS_MAIN(TestLogWriter)
#include "tst_logwriter.moc"
