// The status bar's link part: the keeper's text, the stale mark, and which part gives way
// when the text is too long.

#include "StatusTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

class TestStatusTexts : public QObject
{
    Q_OBJECT

private slots:
    void linkPart_data();
    void linkPart();
    void loggingPart_data();
    void loggingPart();
};

void TestStatusTexts::linkPart_data()
{
    QTest::addColumn<QString>("keeper");
    QTest::addColumn<QString>("error"); // the link's last error
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("staleSince"); // HH:mm:ss; empty: not stale
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("elidable");
    const QString open = QStringLiteral("com1 · 9600 8N1 · open");
    const QString error = QStringLiteral("Unable to open com port (Error: 2)");
    const QString failed = QStringLiteral("com1 · closed · ") + error
                           + QStringLiteral(" · no such port: pick one in the Interface list");
    QTest::newRow("open: the port gives way") << open << "" << "com1" << "" << open << "com1";
    QTest::newRow("stale: the mark follows the keeper's text")
        << open << "" << "com1" << "08:15:02" << open + " · No status record since 08:15:02" << "com1";
    QTest::newRow("stale just after midnight") << open << "" << "com1" << "00:00:07"
                                               << open + " · No status record since 00:00:07" << "com1";
    QTest::newRow("an error in the text gives way") << failed << error << "com1" << "" << failed << error;
    QTest::newRow("an error and the stale mark: the error gives way")
        << failed << error << "com1" << "23:59:59" << failed + " · No status record since 23:59:59" << error;
    QTest::newRow("an error the text no longer holds: the port gives way")
        << QStringLiteral("ttyUSB0 · closed") << error << "ttyUSB0" << "" << "ttyUSB0 · closed" << "ttyUSB0";
}

void TestStatusTexts::linkPart()
{
    QFETCH(QString, keeper);
    QFETCH(QString, error);
    QFETCH(QString, port);
    QFETCH(QString, staleSince);
    std::optional<QDateTime> since;
    if (!staleSince.isEmpty())
        since = QDateTime(QDate(2026, 3, 1), QTime::fromString(staleSince, QStringLiteral("HH:mm:ss")));
    const StatusPart part = linkStatePart(keeper, error, port, since);
    QTEST(part.text, "text");
    QTEST(part.elidable, "elidable");
}

void TestStatusTexts::loggingPart_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("records");
    QTest::addColumn<QString>("last"); // HH:mm:ss; empty: none yet
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("records counted and grouped, the name in the bar, the path in the tooltip")
        << "/data/night/run.csv" << qint64(1234) << "02:13:30" << "Logging to run.csv · 1,234 records · last 02:13:30"
        << "Logging to /data/night/run.csv · 1,234 records · last 02:13:30";
    QTest::newRow("just ticked: nothing yet, no time") << "/data/run.csv" << qint64(0) << ""
                                                       << "Logging to run.csv · 0 records"
                                                       << "Logging to /data/run.csv · 0 records";
    QTest::newRow("one record") << "/data/run.csv" << qint64(1) << "00:00:01"
                                << "Logging to run.csv · 1 record · last 00:00:01"
                                << "Logging to /data/run.csv · 1 record · last 00:00:01";
    QTest::newRow("millions") << "/r.csv" << qint64(12345678) << "23:59:59"
                              << "Logging to r.csv · 12,345,678 records · last 23:59:59"
                              << "Logging to /r.csv · 12,345,678 records · last 23:59:59";
}

void TestStatusTexts::loggingPart()
{
    QFETCH(QString, file);
    QFETCH(qint64, records);
    QFETCH(QString, last);
    LogFigures figures;
    if (!last.isEmpty())
        figures.logged(records, QDateTime(QDate(2026, 3, 1), QTime::fromString(last, QStringLiteral("HH:mm:ss")))
                                    .toMSecsSinceEpoch());
    QCOMPARE(figures.records, last.isEmpty() ? 0 : records);
    const LoggingPart part = ::loggingPart(file, figures);
    QTEST(part.part.text, "text");
    QCOMPARE(part.part.elidable, QFileInfo(file).fileName()); // the name gives way first
    QTEST(QDir::fromNativeSeparators(part.toolTip), "toolTip");
}

QTEST_GUILESS_MAIN(TestStatusTexts)
#include "tst_statustexts.moc"
