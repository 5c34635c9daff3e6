// What the log file's controls decide without the window: whether a received batch is logged,
// and what the status bar's log part says after the box is ticked or cleared and a file chosen,
// and when it is shown.

#include "ClockStep.h"
#include "logfile/LogWriter.h"
#include "main/LogControl.h"
#include "main/TSaveDialog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file name of a kind: "none" (empty), "folder" (a name ending in a separator), "file" (one
// that can be written), "missing" (a file in a folder that does not exist).
QString nameOf(const QString &kind, const QTemporaryDir &dir)
{
    if (kind == QLatin1String("folder"))
        return dir.path() + QLatin1Char('/');
    if (kind == QLatin1String("file"))
        return dir.filePath(QStringLiteral("log.csv"));
    if (kind == QLatin1String("missing"))
        return dir.filePath(QStringLiteral("gone/log.csv"));
    return QString();
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

} // namespace

class TestLogControl : public QObject
{
    Q_OBJECT

private slots:
    void log_data();
    void log();
    void statePart_data();
    void statePart();
    void choosingAnotherFileForgetsTheFailure();
    void shownOncePerBatchAtMost_data();
    void shownOncePerBatchAtMost();
    void recordAfterQuietSpellShownAtOnceAndOnlyOnce();
};

void TestLogControl::log_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("logged");
    QTest::newRow("ticked, a file chosen") << true << "file" << true;
    QTest::newRow("cleared, a file chosen") << false << "file" << false;
    QTest::newRow("ticked, no file chosen") << true << "none" << false;
    QTest::newRow("ticked, a folder named") << true << "folder" << false;
}

void TestLogControl::log()
{
    QFETCH(bool, ticked);
    QFETCH(QString, kind);
    QFETCH(bool, logged);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = nameOf(kind, dir);
    LogWriter writer;
    TSaveDialog dialog(nullptr);
    dialog.FileName = fileName;
    LogControl control(writer, dialog);
    control.saveLogToggled(ticked);
    control.received({{"A;1;", true}});
    QCOMPARE(contents(dir.filePath(QStringLiteral("log.csv"))), logged ? QByteArray("A;1;\r\n") : "<no file>");
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), logged ? 1 : 0);
}

void TestLogControl::statePart_data()
{
    // "Save Logdata" ticked (or cleared) with the file name of the kind; then the status part.
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");     // "<failure>": the writer's account of the failure
    QTest::addColumn<bool>("fileGivesWay"); // the file name is the part to shorten first
    const QString noFile = QStringLiteral("Save Logdata is on, but no log file is chosen: use the folder button");
    QTest::newRow("ticked, no file chosen") << true << "none" << noFile << false;
    QTest::newRow("ticked, a folder named") << true << "folder" << noFile << false;
    QTest::newRow("cleared, no file chosen: nothing to say") << false << "none" << "" << true;
    QTest::newRow("ticked, a file that takes records: where they go") << true << "file" << "" << true;
    QTest::newRow("ticked, a file that cannot be made: said at once") << true << "missing" << "<failure>" << true;
    QTest::newRow("cleared, such a file: nothing to say") << false << "missing" << "" << true;
}

void TestLogControl::statePart()
{
    QFETCH(bool, ticked);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(bool, fileGivesWay);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = nameOf(kind, dir);
    LogWriter writer;
    TSaveDialog dialog(nullptr);
    dialog.FileName = fileName;
    LogControl control(writer, dialog);
    QList<LoggingPart> shown;
    control.shown = [&](const LoggingPart &state) { shown.append(state); };
    control.saveLogToggled(ticked);
    QCOMPARE(shown.size(), 1); // at once
    QCOMPARE(shown.front().part, control.state().part);
    QCOMPARE(shown.front().toolTip, control.state().toolTip);
    const StatusPart part = control.state().part;
    if (ticked && kind == QLatin1String("file")) {
        // Nothing in the way: where the records go.
        QCOMPARE(part.text, QStringLiteral("Logging to log.csv · 0 records"));
        QCOMPARE(control.state().toolTip, QStringLiteral("Logging to %1 · 0 records").arg(QDir::toNativeSeparators(fileName)));
        return;
    }
    QCOMPARE(control.state().toolTip, part.text);
    if (text == QLatin1String("<failure>")) {
        QVERIFY(!writer.stateText().isEmpty());
        QCOMPARE(part.text, writer.stateText());
        QVERIFY2(part.text.contains(fileName), qPrintable(part.text));
    } else {
        QCOMPARE(part.text, text);
    }
    QCOMPARE(part.elidable, fileGivesWay ? fileName : QString());
}

void TestLogControl::choosingAnotherFileForgetsTheFailure()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LogWriter writer;
    TSaveDialog dialog(nullptr);
    LogControl control(writer, dialog);
    const QString missing = nameOf(QStringLiteral("missing"), dir);
    dialog.FileName = missing;
    control.fileChosen();
    QVERIFY(!control.state().part.text.isEmpty()); // said before any record is lost
    const QString file = nameOf(QStringLiteral("file"), dir);
    dialog.FileName = file;
    control.fileChosen();
    QCOMPARE(control.state().part, (StatusPart{QString(), file}));
    QVERIFY(QFile::exists(file)); // made at once, so the dialog's choice shows in the folder
}

void TestLogControl::shownOncePerBatchAtMost_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("shownAtOnce"); // of 5 batches in a row, right after ticking
    // The figures of a log that works at most every FiguresShownMs, then the latest.
    QTest::newRow("a file that takes records") << "file" << 1;
    // What goes wrong at once, with every batch.
    QTest::newRow("a file that cannot be made") << "missing" << 5;
}

void TestLogControl::shownOncePerBatchAtMost()
{
    QFETCH(QString, kind);
    QFETCH(int, shownAtOnce);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LogWriter writer;
    TSaveDialog dialog(nullptr);
    dialog.FileName = nameOf(kind, dir);
    LogControl control(writer, dialog);
    control.saveLogToggled(true);
    QList<LoggingPart> shown;
    control.shown = [&](const LoggingPart &state) { shown.append(state); };
    for (int i = 0; i < 5; ++i)
        control.received({{"A;1;", true}});
    QCOMPARE(shown.size(), shownAtOnce);
    if (kind == QLatin1String("missing")) {
        QVERIFY2(shown.back().part.text.endsWith(QStringLiteral(" (5 records)")), qPrintable(shown.back().part.text));
        return;
    }
    QCOMPARE(shown.back().part.text, QStringLiteral("Logging to log.csv · 1 record · last ")
                                         + shown.back().part.text.right(8));
    // The rest once the interval is up.
    QTRY_COMPARE(shown.size(), 2);
    QVERIFY2(shown.back().part.text.startsWith(QStringLiteral("Logging to log.csv · 5 records · last ")),
             qPrintable(shown.back().part.text));
}

void TestLogControl::recordAfterQuietSpellShownAtOnceAndOnlyOnce()
{
    // At one record a second each record's figures show at once, and nothing is left to show
    // again later: a timer per record would wake the panel a second time for the same text.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ClockStep clock;
    LogWriter writer;
    TSaveDialog dialog(nullptr);
    dialog.FileName = nameOf(QStringLiteral("file"), dir);
    LogControl control(writer, dialog);
    control.saveLogToggled(true);
    QList<LoggingPart> shown;
    control.shown = [&](const LoggingPart &state) { shown.append(state); };
    for (int record = 1; record <= 3; ++record) {
        control.received({{"A;1;", true}});
        QCOMPARE(shown.size(), record);
        QVERIFY2(shown.back().part.text.startsWith(QStringLiteral("Logging to log.csv · %1 record").arg(record)),
                 qPrintable(shown.back().part.text));
        QVERIFY(!control.figuresDue());
        clock.pass(LogControl::FiguresShownMs);
    }
    // Within the interval they wait for its end, as in a flood.
    control.received({{"A;1;", true}});
    control.received({{"A;1;", true}});
    QCOMPARE(shown.size(), 4);
    QVERIFY(control.figuresDue());
    QTRY_COMPARE(shown.size(), 5);
    QVERIFY2(shown.back().part.text.startsWith(QStringLiteral("Logging to log.csv · 5 records")),
             qPrintable(shown.back().part.text));
    QVERIFY(!control.figuresDue());
}

QTEST_GUILESS_MAIN(TestLogControl)
#include "tst_logcontrol.moc"
