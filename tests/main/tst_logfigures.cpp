// What the status bar says while logging works: the file the records go to, how many went
// there since "Save Logdata" was ticked, and when the last one came; a failure takes its place.

#include "main/Main.h"
#include "PanelFixture.h"
#include "Records.h"

#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

using Fixture = PanelFixture;

namespace {

QByteArray records(int from, int to)
{
    return numberedRecords(from, to, "LOG;0;%1;");
}

QString logPart(const Fixture &f)
{
    return f.form->lblLogState->text();
}

QRegularExpression logging(const QString &name, int count)
{
    return QRegularExpression(QStringLiteral("^Logging to %1 · %2 records? · last \\d\\d:\\d\\d:\\d\\d$")
                                  .arg(QRegularExpression::escape(name), QString::number(count)));
}

} // namespace

class TestLogFigures : public QObject
{
    Q_OBJECT

private slots:
    void countedSinceTicked();
    void longRecordCountsOnce();
    void failureTakesThePlace();
};

void TestLogFigures::countedSinceTicked()
{
    Fixture f;
    f.openLink();
    QVERIFY(f.pty.write(records(0, 5))); // not logged, not counted
    QTRY_COMPARE(f.form->mmInput->blockCount(), 5);
    f.logTo(f.logPath());
    QCOMPARE(logPart(f), QStringLiteral("Logging to log.csv · 0 records"));
    QCOMPARE(f.form->lblLogState->toolTip(),
             QStringLiteral("Logging to %1 · 0 records").arg(QDir::toNativeSeparators(f.logPath())));

    QVERIFY(f.pty.write(records(5, 8)));
    QTRY_VERIFY2(logging(QStringLiteral("log.csv"), 3).match(logPart(f)).hasMatch(), qPrintable(logPart(f)));
    QVERIFY(f.form->lblLogState->toolTip().contains(QDir::toNativeSeparators(f.logPath())));
    QVERIFY(f.pty.write(records(8, 1242)));
    QTRY_VERIFY2(logging(QStringLiteral("log.csv"), 1237).match(logPart(f).remove(QLatin1Char(','))).hasMatch(),
                 qPrintable(logPart(f)));
    QVERIFY(logPart(f).contains(QStringLiteral(" 1,237 records")));

    // Ticked again: counted afresh, by the operator's click.
    QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
    QVERIFY(!f.form->chkbxSaveLog->isChecked());
    QCOMPARE(logPart(f), QString());
    QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
    QVERIFY(f.form->chkbxSaveLog->isChecked());
    QCOMPARE(logPart(f), QStringLiteral("Logging to log.csv · 0 records"));
    QVERIFY(f.pty.write(records(0, 1)));
    QTRY_VERIFY2(logging(QStringLiteral("log.csv"), 1).match(logPart(f)).hasMatch(), qPrintable(logPart(f)));
}

void TestLogFigures::longRecordCountsOnce()
{
    Fixture f;
    f.openLink();
    f.logTo(f.logPath());
    // Longer than is kept pending: handed on in pieces, one record in the file.
    QVERIFY(f.pty.write("A;" + QByteArray(LineFormat::MaxPending * 2, 'x') + "\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(f.logBytes().endsWith("\r\n"), 20000);
    QTRY_VERIFY2(logging(QStringLiteral("log.csv"), 1).match(logPart(f)).hasMatch(), qPrintable(logPart(f)));
}

void TestLogFigures::failureTakesThePlace()
{
    Fixture f;
    f.openLink();
    // A folder where the file should be: nothing can be written, and the status bar says so.
    const QString folder = f.file(QStringLiteral("folder.csv"));
    QVERIFY(QDir().mkpath(folder));
    f.logTo(folder);
    QVERIFY(f.pty.write(records(0, 3)));
    QTRY_VERIFY(!logPart(f).isEmpty());
    QVERIFY2(!logPart(f).startsWith(QStringLiteral("Logging to")), qPrintable(logPart(f)));
}

QTEST_MAIN(TestLogFigures)
#include "tst_logfigures.moc"
