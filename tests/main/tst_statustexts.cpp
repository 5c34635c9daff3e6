// The status bar's link part, worded from what the link and its keeper know: the keeper's
// states, the drops, the stale mark, and which part gives way when the text is too long.

#include "main/status/StatusTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

// Makes LinkFacts a meta-type, so that a whole struct can stand in one column of a QTest table.
// The macro has to stay outside every namespace and ahead of the first use as a column type.
Q_DECLARE_METATYPE(LinkFacts)

class TestStatusTexts : public QObject
{
    Q_OBJECT

private slots:
    void linkPart_data();
    void linkPart();
    void loggingPart_data();
    void loggingPart();
};

namespace {

// The fixed date keeps the rows independent of the day they run on; only the time of day shows up
// in the expected texts. A string that does not match HH:mm:ss raises no error here: QDateTime
// puts midnight in place of an invalid time.
QDateTime at(const QString &time)
{
    return QDateTime(QDate(2026, 3, 1), QTime::fromString(time, QStringLiteral("HH:mm:ss")));
}

} // namespace

void TestStatusTexts::linkPart_data()
{
    QTest::addColumn<LinkFacts>("link");
    QTest::addColumn<QString>("staleSince"); // HH:mm:ss; empty: not stale
    QTest::addColumn<QString>("text");
    // The piece of text to shorten first when the bar is too narrow. It has to occur word for word
    // in the text column, which linkPart() checks as well.
    QTest::addColumn<QString>("elidable");
    const QString open = QStringLiteral("com1 · 9600 8N1 · open");
    const QString error = QStringLiteral("Unable to open com port (Error: 2)");
    // Built from the error string itself, so that the elidable column can name the same characters
    // that stand inside the whole text.
    const QString failed = QStringLiteral("com1 · closed · ") + error
                           + QStringLiteral(" · no such port: pick one in the Interface list");
    const QString read = QStringLiteral("ReadFile function failed (Error: 5)");

    LinkFacts opened;
    // The braces fill the port's facts in order: name, open or not, last error, kind of that
    // error.
    opened.port = {QStringLiteral("com1"), true, {}, PortErrorKind::Other};
    LinkFacts refused;
    refused.port = {QStringLiteral("com1"), false, error, PortErrorKind::NoSuchPort};
    QTest::newRow("open: the port gives way") << opened << "" << open << "com1";
    QTest::newRow("stale: the mark follows the link's text")
        << opened << "08:15:02" << open + " · No status record since 08:15:02" << "com1";
    // A time in the first minute of the day must still count as a time and keep its leading zeros.
    QTest::newRow("stale just after midnight") << opened << "00:00:07"
                                               << open + " · No status record since 00:00:07" << "com1";
    QTest::newRow("an error in the text gives way") << refused << "" << failed << error;
    QTest::newRow("an error and the stale mark: the error gives way")
        << refused << "23:59:59" << failed + " · No status record since 23:59:59" << error;

    LinkFacts cut = opened;
    // A total above the count sent is what makes the send cut short. The port is still open, so
    // the note follows the open text and the port name stays the elidable piece.
    cut.port.writeSent = 20480;
    cut.port.writeTotal = 32769;
    QTest::newRow("a send cut short: how much went out")
        << cut << ""
        << open + " · send cut short: 20,480 of 32,769 bytes went out, the device did not take the rest" << "com1";

    LinkFacts closed;
    closed.port = {QStringLiteral("ttyUSB0"), false, {}, PortErrorKind::Other};
    QTest::newRow("closed without an error: the port gives way") << closed << "" << "ttyUSB0 · closed" << "ttyUSB0";
    LinkFacts other = closed;
    // The kind stays Other, copied from closed, so the message stands alone with no hint after it.
    // The message takes over from the port name as the piece to shorten.
    other.port.lastError = QStringLiteral("SetCommState function failed (Error: 25)");
    QTest::newRow("an error with nothing to add") << other << ""
                                                  << "ttyUSB0 · closed · SetCommState function failed (Error: 25)"
                                                  << "SetCommState function failed (Error: 25)";
    LinkFacts noPermission = closed;
    noPermission.port.lastError = QStringLiteral("Unable to open com port (Error: 13)");
    noPermission.port.lastErrorKind = PortErrorKind::NoPermission;
    QTest::newRow("no permission: the way out follows")
        << noPermission << ""
        << "ttyUSB0 · closed · Unable to open com port (Error: 13) · no permission: join the dialout group"
        << "Unable to open com port (Error: 13)";

    LinkFacts waiting;
    // The later rows are copies of this one, so a change here reaches all of them.
    waiting.port = {QStringLiteral("com1"), false, read, PortErrorKind::LineDropped};
    waiting.keeping = LinkKeeping::Waiting;
    waiting.error = read;
    waiting.since = at(QStringLiteral("02:01:10"));
    // A single drop is not counted out in the text: "waiting since" already tells it. The rows
    // with 12 and with 2 drops do expect a count, which starts from firstDrop and not from since.
    waiting.drops = 1;
    waiting.firstDrop = waiting.since;
    QTest::newRow("waiting: what ended the link gives way")
        << waiting << "" << "com1 · closed · waiting since 02:01:10 · " + read << read;
    LinkFacts busy = waiting;
    busy.port.lastError = QStringLiteral("Unable to open com port (Error: 16)");
    busy.port.lastErrorKind = PortErrorKind::Busy;
    busy.retryError = busy.port.lastError;
    // Contains retryError word for word. Only that inner part may be shortened, so "another
    // program holds the port" stays readable.
    busy.retryWhy = QStringLiteral("another program holds the port: Unable to open com port (Error: 16)");
    QTest::newRow("waiting on a refusing port: its message gives way, the reason stays")
        << busy << "" << "com1 · closed · waiting since 02:01:10 · " + busy.retryWhy << busy.retryError;
    LinkFacts another = waiting;
    // retryError stays empty here: there is a reason but no port message inside it to shorten, so
    // the port name gives way instead.
    another.retryWhy = QStringLiteral("com1 is now another device: 0403:6001 serial B77");
    QTest::newRow("waiting, another device there: the port gives way")
        << another << "" << "com1 · closed · waiting since 02:01:10 · " + another.retryWhy << "com1";
    LinkFacts again = waiting;
    again.drops = 12;
    again.firstDrop = at(QStringLiteral("01:00:00"));
    // Fixes the order of the additions: reason, drops, records cut short, and the stale mark last.
    again.recordsCut = 3;
    QTest::newRow("waiting again: drops and records cut short follow")
        << again << "02:01:12"
        << "com1 · closed · waiting since 02:01:10 · " + read
               + " · 12 drops since 01:00:00 · 3 records cut short by drops · No status record since 02:01:12"
        << read;

    LinkFacts back = opened;
    back.keeping = LinkKeeping::Back;
    back.backAt = at(QStringLiteral("02:03:39"));
    // The 149 seconds from 02:01:10 to 02:03:39, worded as 2 min 29 s. With one drop there is no
    // drop count, and the cut record is worded in the singular.
    back.outageSeconds = 149;
    back.drops = 1;
    back.recordsCut = 1;
    QTest::newRow("back") << back << "" << open + " · back at 02:03:39 after 2 min 29 s · 1 record cut short by a drop"
                          << "com1";
    LinkFacts notWaited = waiting;
    // since is still set from waiting, yet no "waiting since" may appear; the 02:01:10 in this
    // text is the first drop's time.
    notWaited.keeping = LinkKeeping::NotWaited;
    notWaited.drops = 2;
    QTest::newRow("not waited for: the port's error gives way")
        << notWaited << ""
        << "com1 · closed · " + read + " · not waited for: the next send opens it · 2 drops since 02:01:10" << read;
}

void TestStatusTexts::linkPart()
{
    QFETCH(LinkFacts, link);
    QFETCH(QString, staleSince);
    // An empty column becomes an optional without a value, which is how linkStatePart() is told
    // that the link is not stale.
    std::optional<QDateTime> since;
    if (!staleSince.isEmpty())
        since = at(staleSince);
    const StatusPart part = linkStatePart(link, since);
    QTEST(part.text, "text");
    QTEST(part.elidable, "elidable");
    // Shortening needs a piece that is really there: one worded differently from the text could
    // not be found in it.
    QVERIFY(part.text.contains(part.elidable));
}

void TestStatusTexts::loggingPart_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("records");
    // An empty value also means that loggingPart() records nothing, so the records column has to
    // be 0 in such a row.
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
    // Two separators in the count, and a file directly under the root, whose name must come out
    // without the slash.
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
    // Fresh figures stand for a log that was just switched on. Otherwise one call hands over the
    // count together with the time of the last record, in milliseconds since the epoch.
    if (!last.isEmpty())
        figures.logged(records, QDateTime(QDate(2026, 3, 1), QTime::fromString(last, QStringLiteral("HH:mm:ss")))
                                    .toMSecsSinceEpoch());
    QCOMPARE(figures.records, last.isEmpty() ? 0 : records);
    // The leading :: is needed: inside the class the plain name means the test slot, which hides
    // the free function.
    const LoggingPart part = ::loggingPart(file, figures);
    QTEST(part.part.text, "text");
    QCOMPARE(part.part.elidable, QFileInfo(file).fileName()); // the name gives way first
    // The tooltip may use the platform's own separators, while the table is written with forward
    // slashes.
    QTEST(QDir::fromNativeSeparators(part.toolTip), "toolTip");
}

// Only texts are made here and no widget, so a core application is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestStatusTexts)
#include "tst_statustexts.moc"
