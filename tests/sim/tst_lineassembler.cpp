// The simulator's line assembler: command lines as they come from the panel, in pieces, and
// lines too long for the simulator to take.

#include "sim/LineAssembler.h"

#include <QtTest>

class TestLineAssembler : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
};

void TestLineAssembler::lines_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<QByteArray>>("expected"); // "<overlong>" for a dropped line

    using L = QList<QByteArray>;
    QTest::newRow("CR LF line in one piece") << L{"GetLog\r\n"} << L{"GetLog"};
    QTest::newRow("line in pieces, CR and LF apart") << L{"Get", "Log\r", "\n"} << L{"GetLog"};
    QTest::newRow("several lines in one piece") << L{"A\r\nB\r\nC"} << L{"A", "B"};
    QTest::newRow("bare LF ends a line") << L{"A\n"} << L{"A"};
    QTest::newRow("empty line") << L{"\r\n"} << L{""};
    QTest::newRow("no LF yet") << L{"START\r"} << L{};
    // The limit of 8 counts the text alone: the CR is a ninth byte before the LF arrives, yet the
    // line must come out whole.
    QTest::newRow("line at the limit") << L{"12345678\r", "\n"} << L{"12345678"};
    // 5 + 4 = 9 bytes pass the limit of 8 in the second piece. The "abc" still belongs to that
    // line, so it yields one mark and no text, and START follows in full.
    QTest::newRow("line over the limit dropped, next one whole")
        << L{"12345", "6789", "abc\r\nSTART\r\n"} << L{"<overlong>", "START"};
}

void TestLineAssembler::lines()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<QByteArray>, expected);

    LineAssembler assembler(8);
    QList<LineAssembler::Line> lines;
    // One assembler and one output list serve all pieces of a row: a line cut between pieces comes
    // out only if feed keeps the unfinished part.
    for (const QByteArray &piece : pieces)
        assembler.feed(piece, lines);
    QList<QByteArray> got;
    for (const LineAssembler::Line &line : lines)
        got.append(line.overlong ? QByteArray("<overlong>") : line.text);
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestLineAssembler)
#include "tst_lineassembler.moc"
