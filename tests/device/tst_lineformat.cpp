#include "device/LineFormat.h"

#include <QTest>

using namespace LineFormat;

class TestLineFormat : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name and calls this one first to build the table; renaming one of
    // a pair breaks the link.
    void commandLine_data();
    void commandLine();
    void framing_data();
    void framing();
    void pendingIsBounded();
    void decode_data();
    void decode();
    void logLine_data();
    void logLine();
    void displayText_data();
    void displayText();
};

void TestLineFormat::commandLine_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty command is a bare CR LF") << QString() << QByteArray("\r\n");
    QTest::newRow("GetLog") << QStringLiteral("GetLog") << QByteArray::fromHex("4765744c6f670d0a");
    // Only the low eight bits of each character go out: U+20AC becomes 0xAC.
    QTest::newRow("euro sign goes out as its low byte") << QStringLiteral("\u20ac") << QByteArray("\xac\r\n");
    QTest::newRow("Latin-1 character as itself") << QStringLiteral("\u00e9") << QByteArray("\xe9\r\n");
    QTest::newRow("spaces kept, nothing trimmed") << QStringLiteral(" a b ") << QByteArray(" a b \r\n");
}

void TestLineFormat::commandLine()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, bytes);
    // The qualifier is needed: inside this class a plain commandLine finds the slot itself,
    // despite the using directive. The displayText slot needs it for the same reason.
    QCOMPARE(LineFormat::commandLine(command), bytes);
}

void TestLineFormat::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("texts");
    QTest::addColumn<QByteArray>("pending");

    const QByteArray record("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;\r\n");
    // Framing takes off the LF alone, so the expected text still ends in CR. Dropping the CR is
    // left to appendLogLine and displayText.
    QTest::newRow("one chunk") << QList<QByteArray>{record} << QList<QByteArray>{record.chopped(1)} << QByteArray();
    QTest::newRow("record split in two") << QList<QByteArray>{record.left(6), record.mid(6)}
                                         << QList<QByteArray>{record.chopped(1)} << QByteArray();
    QTest::newRow("no LF yet") << QList<QByteArray>{"abc"} << QList<QByteArray>{} << QByteArray("abc");
    // A list holding one empty text differs from an empty list: a lone LF completes a text of
    // length zero, while input without an LF completes nothing.
    QTest::newRow("lone LF with empty buffer") << QList<QByteArray>{"\n"} << QList<QByteArray>{""} << QByteArray();
    QTest::newRow("lone LF completes pending") << QList<QByteArray>{"ab", "\n"} << QList<QByteArray>{"ab"}
                                               << QByteArray();
    QTest::newRow("two records in one chunk") << QList<QByteArray>{"X;1;\r\nY;0;\r\n"}
                                              << QList<QByteArray>{"X;1;\r", "Y;0;\r"} << QByteArray();
    QTest::newRow("LF inside a chunk completes, rest pends")
        << QList<QByteArray>{"X\r\nY", "\r\n"} << QList<QByteArray>{"X\r", "Y\r"} << QByteArray();
    QTest::newRow("text then start of next") << QList<QByteArray>{"A\nB"} << QList<QByteArray>{"A"} << QByteArray("B");
    QTest::newRow("consecutive LFs give empty texts") << QList<QByteArray>{"\n\n"} << QList<QByteArray>{"", ""}
                                                      << QByteArray();
    // The explicit lengths are needed because a QByteArray built from a bare literal stops at the
    // first NUL and would be empty here.
    QTest::newRow("NUL and high bytes pass") << QList<QByteArray>{QByteArray("\0\xff;\n", 4)}
                                             << QList<QByteArray>{QByteArray("\0\xff;", 3)} << QByteArray();
}

void TestLineFormat::framing()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, texts);
    QFETCH(QByteArray, pending);

    // The buffer carries unfinished text from one chunk to the next, and completed texts pile up
    // in the list, so both must outlive the loop.
    QByteArray buffer;
    QList<RxText> completed;
    for (const QByteArray &c : chunks)
        frameChunk(buffer, c, completed);
    QList<QByteArray> got;
    for (const RxText &t : completed) {
        QVERIFY(t.endedByLf);
        got << t.text;
    }
    QCOMPARE(got, texts);
    QCOMPARE(buffer, pending);
}

void TestLineFormat::pendingIsBounded()
{
    // 1 MiB without an LF, fed in odd-sized chunks, then a line end.
    QByteArray noise(1024 * 1024, 'x');
    // Varied letters at every seventh byte make swapped or repeated stretches show up in the final
    // comparison; with x alone only a wrong length would.
    for (qsizetype i = 0; i < noise.size(); i += 7)
        noise[i] = char('a' + i % 26);
    QByteArray buffer;
    QList<RxText> completed;
    for (qsizetype i = 0; i < noise.size(); i += 4093) {
        // 1 MiB is 256 chunks of 4093 bytes plus 768, so the last chunk has to be shortened;
        // sliced() must not reach past the end.
        frameChunk(buffer, QByteArrayView(noise).sliced(i, std::min<qsizetype>(4093, noise.size() - i)), completed);
        // Strictly below the limit: text that reaches MaxPending is handed on within the same
        // call, without waiting for an LF.
        QVERIFY(buffer.size() < MaxPending);
    }
    frameChunk(buffer, "\n", completed);

    QByteArray joined;
    for (const RxText &t : completed) {
        QVERIFY(t.text.size() <= MaxPending);
        joined += t.text;
    }
    QCOMPARE(joined, noise); // nothing lost, nothing doubled
    // Room for as many full pieces as fit in 1 MiB, plus the one the LF completes, which is empty
    // if MaxPending divides 1 MiB exactly.
    QCOMPARE(completed.size(), 1024 * 1024 / MaxPending + 1);
    // The flag tells a piece cut off for length from a text that a real line end completed.
    QVERIFY(!completed.front().endedByLf);
    QVERIFY(completed.back().endedByLf);
}

void TestLineFormat::decode_data()
{
    QTest::addColumn<QByteArray>("text");
    // When this is false the flag columns are never compared; they are filled in because a row
    // needs a value for each column.
    QTest::addColumn<bool>("isRecord");
    QTest::addColumn<bool>("motion");   // field 2
    QTest::addColumn<bool>("program");  // field 8
    QTest::addColumn<bool>("alarm");    // field 11
    QTest::addColumn<bool>("ready");    // field 15

    QTest::newRow("all four on") << QByteArray("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;\r") << true << true << true << true
                                 << true;
    QTest::newRow("all off") << QByteArray("A;0;0;0;0;0;0;0;0;0;0;0;0;0;0;\r") << true << false << false << false
                             << false;
    // A field counts only once its closing separator has arrived, so the final 1 followed by CR
    // leaves ready off.
    QTest::newRow("no ; after field 15 reads it empty")
        << QByteArray("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1\r") << true << true << true << true << false;
    QTest::newRow("leading spaces dropped") << QByteArray("A; 1;") << true << true << false << false << false;
    QTest::newRow("leading control characters dropped") << QByteArray("A;\t\x01 1;") << true << true << false
                                                        << false << false;
    // Only leading blanks and control characters are skipped; what remains up to the separator
    // must be exactly "1".
    QTest::newRow("trailing space is not 1") << QByteArray("A;1 ;") << true << false << false << false << false;
    QTest::newRow("01 is not 1") << QByteArray("A;01;") << true << false << false << false << false;
    QTest::newRow("10 is not 1") << QByteArray("A;10;") << true << false << false << false << false;
    QTest::newRow("field 2 without ;") << QByteArray("A;1") << true << false << false << false << false;
    // One separator anywhere is enough to make a record, even with nothing before it.
    QTest::newRow("only one separator") << QByteArray(";") << true << false << false << false << false;
    QTest::newRow("empty fields") << QByteArray(";;;;;;;;;;;;;;;;") << true << false << false << false << false;
    QTest::newRow("each flag alone: alarm") << QByteArray("A;0;0;0;0;0;0;0;0;0;1;0;0;0;0;") << true << false
                                            << false << true << false;
    QTest::newRow("each flag alone: program") << QByteArray("A;0;0;0;0;0;0;1;0;0;0;0;0;0;0;") << true << false
                                              << true << false << false;
    QTest::newRow("more fields than needed") << QByteArray("A;1;0;0;0;0;0;1;0;0;1;0;0;0;1;9;9;9;") << true << true
                                             << true << true << true;
    // After the blanks the field reads "1 1", so a 1 seen first must not settle the flag before
    // the separator comes.
    QTest::newRow("1 after leading blanks, then more") << QByteArray("A;  \t1 1;") << true << false << false
                                                       << false << false;
    QTest::newRow("long run of blanks before a 1") << QByteArray("LOG;") + QByteArray(300, ' ') + "1;" << true
                                                   << true << false << false << false;
    QTest::newRow("plain text is no record") << QByteArray("OK\r") << false << false << false << false << false;
}

void TestLineFormat::decode()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, isRecord);
    QCOMPARE(isStatusRecord(text), isRecord);
    if (!isRecord)
        return;
    const StatusFlags flags = decodeStatus(text);
    QTEST(flags.inMotion, "motion");
    QTEST(flags.programActive, "program");
    QTEST(flags.alarm, "alarm");
    QTEST(flags.ready, "ready");

    // The same line handed on in pieces reads the same, wherever it is cut.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        // A fresh scan for each cut, since it remembers the field it is in. Cutting "A;10;" after
        // three bytes leaves a 1 that must not count yet, and cuts at either end feed an empty
        // piece, which must change nothing.
        StatusScan scan;
        scan.feed(QByteArrayView(text).first(cut));
        scan.feed(QByteArrayView(text).sliced(cut));
        QVERIFY2(scan.isStatusRecord() && scan.flags() == flags, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
    StatusScan byteByByte;
    for (char c : text)
        byteByByte.feed(QByteArrayView(&c, 1));
    QVERIFY(byteByByte.flags() == flags);
}

void TestLineFormat::logLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("trailing CR removed") << QByteArray("A;1;\r") << QByteArray("A;1;\r\n");
    QTest::newRow("CR and LF removed wherever they stand") << QByteArray("X\r\nY\r") << QByteArray("XY\r\n");
    QTest::newRow("empty text is an empty line") << QByteArray() << QByteArray("\r\n");
    QTest::newRow("only a CR is an empty line") << QByteArray("\r") << QByteArray("\r\n");
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QByteArray allButLineEnds = all;
    // The higher index goes first; removing byte 10 first would shift the CR down to index 12.
    allButLineEnds.remove(13, 1).remove(10, 1);
    QTest::newRow("every other byte kept as it is") << all << allButLineEnds + "\r\n";
}

void TestLineFormat::logLine()
{
    QFETCH(QByteArray, text);
    QByteArray out("previous\r\n");
    appendLogLine(out, text);
    // The text already in the output is 10 bytes long, 8 letters and CR LF, so this compares just
    // what was appended.
    QTEST(out.mid(10), "line");
}

void TestLineFormat::displayText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("trailing CR not shown") << QByteArray("A;1;\r") << QStringLiteral("A;1;");
    // The literal is split because C is a hex digit and would otherwise be read as part of the
    // escape.
    QTest::newRow("bytes shown as Latin-1") << QByteArray("\xb0" "C") << QStringLiteral("\u00b0C");
    QTest::newRow("empty") << QByteArray() << QString();
    // The CR does not count towards the limit, so a text of exactly MaxShownChars gets no
    // ellipsis. One character more is cut to the limit and the ellipsis added, making
    // MaxShownChars + 1 in all.
    QTest::newRow("longest shown whole") << QByteArray(MaxShownChars, 'x') + "\r" << QString(MaxShownChars, u'x');
    QTest::newRow("longer cut with an ellipsis") << QByteArray(MaxShownChars + 1, 'x')
                                                 << QString(MaxShownChars, u'x') + QChar(0x2026);
}

void TestLineFormat::displayText()
{
    QFETCH(QByteArray, text);
    QTEST(LineFormat::displayText(text), "shown");
}

// Runs on a QCoreApplication, so no display is needed. The moc include has to follow because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLineFormat)
#include "tst_lineformat.moc"
