// What the lamps show after each received batch: only whole lines count, a line that came in
// pieces is read whole over as many batches as it takes, and the last status record of a batch
// wins.

#include "main/receive/LampReader.h"

#include <QTest>

namespace {

// A batch written as texts; a text ending in "|" was cut before its LF (it goes on in the next).
QList<LineFormat::RxText> batchOf(const QStringList &texts)
{
    QList<LineFormat::RxText> out;
    for (const QString &text : texts) {
        const bool cut = text.endsWith(QLatin1Char('|'));
        out.append({(cut ? text.chopped(1) : text).toLatin1(), !cut});
    }
    return out;
}

// led1..led4 as the flags would light them: alarm, in motion, ready, program active.
QString lampsOf(const LineFormat::StatusFlags &flags)
{
    QString out;
    for (bool on : {flags.alarm, flags.inMotion, flags.ready, flags.programActive})
        out += QLatin1Char(on ? '1' : '0');
    return out;
}

} // namespace

class TestLampReader : public QObject
{
    Q_OBJECT

private slots:
    void batches_data();
    void batches();
};

void TestLampReader::batches_data()
{
    QTest::addColumn<QList<QStringList>>("batches");
    QTest::addColumn<QStringList>("lamps"); // after each batch; "-": nothing to show
    const QString allOn = QStringLiteral("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;");
    const QString readyOnly = QStringLiteral("B;0;0;0;0;0;0;0;0;0;0;0;0;0;1;");
    QTest::newRow("one record") << QList<QStringList>{{allOn}} << QStringList{"1111"};
    QTest::newRow("plain text: nothing to show") << QList<QStringList>{{"OK"}} << QStringList{"-"};
    QTest::newRow("an empty line: nothing to show") << QList<QStringList>{{""}} << QStringList{"-"};
    QTest::newRow("the last record of a batch wins") << QList<QStringList>{{allOn, readyOnly}} << QStringList{"0010"};
    QTest::newRow("a record followed by plain text still shows")
        << QList<QStringList>{{"A;1;", "OK"}} << QStringList{"0100"};
    QTest::newRow("an open line shows nothing yet") << QList<QStringList>{{"A;1;|"}} << QStringList{"-"};
    QTest::newRow("a line over two batches is read whole")
        << QList<QStringList>{{"A;1|"}, {";0;"}} << QStringList{"-", "0100"};
    QTest::newRow("a line over three batches is read whole")
        << QList<QStringList>{{"A;|"}, {"1|"}, {";"}} << QStringList{"-", "-", "0100"};
    QTest::newRow("a piece alone would be a record, the whole line is not")
        << QList<QStringList>{{"LOG;" + QStringLiteral("0;").repeated(14) + "xxx|"}, {QStringLiteral(";1").repeated(15) + ";"}}
        << QStringList{"-", "0000"};
    QTest::newRow("a record at a long line's head, no ; in its tail")
        << QList<QStringList>{{allOn + "xxx|"}, {"xxx"}} << QStringList{"-", "1111"};
    QTest::newRow("a record, then a line left open: the record shows, the line goes on")
        << QList<QStringList>{{"X;0;", "B;1|"}, {";"}} << QStringList{"0000", "0100"};
    QTest::newRow("only a batch's first line continues the open one")
        << QList<QStringList>{{"R;0;0;0;0;0;0;|"}, {";", "S;1;"}} << QStringList{"-", "0100"};
    QTest::newRow("a line ended by its last piece alone")
        << QList<QStringList>{{"A;1;|"}, {""}} << QStringList{"-", "0100"};
    QTest::newRow("lines after a record that shows start afresh")
        << QList<QStringList>{{allOn}, {"A;0;"}} << QStringList{"1111", "0000"};
}

void TestLampReader::batches()
{
    QFETCH(QList<QStringList>, batches);
    LampReader reader;
    QStringList lamps;
    for (const QStringList &batch : batches) {
        const auto flags = reader.read(batchOf(batch));
        lamps << (flags ? lampsOf(*flags) : QStringLiteral("-"));
    }
    QTEST(lamps, "lamps");
}

QTEST_GUILESS_MAIN(TestLampReader)
#include "tst_lampreader.moc"
