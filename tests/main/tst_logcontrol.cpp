// What the log file's controls decide without the window: whether a received batch is logged,
// and what the status bar's log part says after the box is ticked or cleared and a file chosen.

#include "LogControl.h"
#include "LogWriter.h"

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
    LogControl control(writer);
    QCOMPARE(control.log(ticked, fileName, {{"A;1;", true}}), logged);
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
    QTest::newRow("ticked, a file that takes records") << true << "file" << "" << true;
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
    LogControl control(writer);
    control.saveLogToggled(ticked, fileName);
    const StatusPart part = control.statePart(ticked, fileName);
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
    LogControl control(writer);
    const QString missing = nameOf(QStringLiteral("missing"), dir);
    control.fileChosen(missing);
    QVERIFY(!control.statePart(true, missing).text.isEmpty()); // said before any record is lost
    const QString file = nameOf(QStringLiteral("file"), dir);
    control.fileChosen(file);
    QCOMPARE(control.statePart(true, file), (StatusPart{QString(), file}));
    QVERIFY(QFile::exists(file)); // made at once, so the dialog's choice shows in the folder
}

QTEST_GUILESS_MAIN(TestLogControl)
#include "tst_logcontrol.moc"
