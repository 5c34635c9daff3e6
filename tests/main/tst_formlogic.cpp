/*
 * Checks the panel's plain conversions: text to integer with its error message, seconds to a timer
 * interval, and a log file field to a proposed name and a starting folder. Each slot ending in
 * _data fills a table, and Qt Test runs the slot of the same name once per row, so a new case is
 * usually just a new row. The slots share no state and can run in any order. No window is needed,
 * so the program runs without a GUI application.
 */
#include "main/FormLogic.h"

#include <QTest>

class TestFormLogic : public QObject
{
    Q_OBJECT

private slots:
    void strToInt_data();
    void strToInt();
    void strToIntErrors_data();
    void strToIntErrors();
    void cycleInterval_data();
    void cycleInterval();
    void proposedName_data();
    void proposedName();
    void initialDir_data();
    void initialDir();
    void dialogStartFolder_data();
    void dialogStartFolder();
};

void TestFormLogic::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("10") << "10" << 10;
    // A leading zero does not switch to octal. Hexadecimal needs one of the prefixes $, 0x or X in
    // the rows below, as in 0x1f = 1 * 16 + 15 = 31.
    QTest::newRow("007 is 7") << "007" << 7;
    QTest::newRow("$FF is 255") << "$FF" << 255;
    QTest::newRow("0x1f") << "0x1f" << 31;
    QTest::newRow("X1F") << "X1F" << 31;
    QTest::newRow("0X1F") << "0X1F" << 31;
    QTest::newRow("leading spaces") << " 5" << 5;
    QTest::newRow("plus sign") << "+5" << 5;
    QTest::newRow("minus sign") << "-5" << -5;
    // The sign stands before the prefix, so -$a is minus ten.
    QTest::newRow("negative hex") << "-$a" << -10;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the literal would take a
    // wider type before the minus applied.
    QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
}

void TestFormLogic::strToInt()
{
    QFETCH(QString, text);
    QTEST(::strToInt(text), "value");
}

void TestFormLogic::strToIntErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("trailing letter") << "5a";
    QTest::newRow("letters") << "abc";
    // Spaces are accepted in front of a number but not after it.
    QTest::newRow("trailing space") << "5 ";
    QTest::newRow("sign alone") << "-";
    QTest::newRow("hex prefix alone") << "$";
    QTest::newRow("decimal point") << "1.5";
    // One above the largest int: it has to be refused, not wrapped round to a negative value.
    QTest::newRow("too large") << "2147483648";
    QTest::newRow("hex digit in decimal") << "1f";
}

void TestFormLogic::strToIntErrors()
{
    QFETCH(QString, text);
    try {
        ::strToInt(text);
        // Reached only if nothing was thrown, so a text that converts quietly fails its row.
        QFAIL("converted");
    } catch (const EConvertError &e) {
        // The message quotes the text exactly as typed, trailing space included, so "5 " appears
        // as '5 '.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
    }
}

void TestFormLogic::cycleInterval_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("ms");
    QTest::newRow("10 s") << 10 << 10000;
    QTest::newRow("999 s") << 999 << 999000;
    QTest::newRow("0 stops") << 0 << 0;
    QTest::newRow("negative stops") << -5 << 0;
    // Multiplying by 1000 would overflow an int here, so the result stays at the largest int.
    QTest::newRow("beyond a timer's range is capped") << 2147483647 << 2147483647;
}

void TestFormLogic::cycleInterval()
{
    QFETCH(int, seconds);
    QTEST(logCycleIntervalMs(seconds), "ms");
}

void TestFormLogic::proposedName_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("empty field: no name, not a bare .csv") << "" << "";
    QTest::newRow("folder: no name") << "/var/log/" << "";
    // Both separators mark a folder, whichever platform the test runs on.
    QTest::newRow("folder with backslash: no name") << "C:\\logs\\" << "";
    QTest::newRow("plain name") << "data" << "data.csv";
    QTest::newRow("already .csv") << "data.csv" << "data.csv";
    QTest::newRow("already .CSV") << "/tmp/Data.CSV" << "/tmp/Data.CSV";
    QTest::newRow("whole path") << "/var/log/shaker" << "/var/log/shaker.csv";
    // Only .csv, in either case, counts as the extension. Any other ending is taken as part of the
    // name and kept.
    QTest::newRow("other extension") << "data.txt" << "data.txt.csv";
}

void TestFormLogic::proposedName()
{
    QFETCH(QString, field);
    QTEST(proposedLogName(field), "proposed");
}

void TestFormLogic::initialDir_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("dir");
    QTest::newRow("backslash dropped") << "C:\\logs\\" << "C:\\logs";
    QTest::newRow("slash dropped") << "/home/op/logs/" << "/home/op/logs";
    QTest::newRow("only one dropped") << "/logs//" << "/logs/";
    QTest::newRow("lone slash kept") << "/" << "/";
    QTest::newRow("lone backslash kept") << "\\" << "\\";
    QTest::newRow("after colon kept") << "C:\\" << "C:\\";
    QTest::newRow("no separator") << "/home/op/data.csv" << "/home/op/data.csv";
    QTest::newRow("empty") << "" << "";
}

void TestFormLogic::initialDir()
{
    QFETCH(QString, field);
    QTEST(initialDirFromField(field), "dir");
}

void TestFormLogic::dialogStartFolder_data()
{
    QTest::addColumn<QString>("initialDir");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("expected"); // with "Documents" as the folder for no folder
    QTest::newRow("nothing named: Documents") << "" << "" << "Documents";
    QTest::newRow("a bare name: Documents") << "" << "shaker.csv" << "Documents";
    // A word with neither a drive nor a separator is no folder, so the fallback is used although
    // the starting folder is not empty.
    QTest::newRow("the field's bare name as starting folder: Documents") << "shaker" << "shaker.csv" << "Documents";
    QTest::newRow("starting folder with a drive") << "C:\\Logs" << "shaker.csv" << "C:\\Logs";
    QTest::newRow("a drive's root") << "D:\\" << "" << "D:\\";
    QTest::newRow("starting folder with a separator") << "/srv/logs" << "" << "/srv/logs";
    QTest::newRow("relative folder with a separator") << "logs\\2026" << "" << "logs\\2026";
    // An empty result means that no starting folder is given, because the proposed name already
    // carries its own.
    QTest::newRow("the name's own folder: from the name") << "" << "C:\\Logs\\shaker.csv" << "";
    QTest::newRow("the name's own folder, Qt's separator") << "" << "/srv/logs/shaker.csv" << "";
    QTest::newRow("a share") << "\\\\labor-nas\\logs" << "" << "\\\\labor-nas\\logs";
}

void TestFormLogic::dialogStartFolder()
{
    QFETCH(QString, initialDir);
    QFETCH(QString, proposed);
    // The fallback is passed in as a plain word, so the result does not depend on the machine's
    // real documents folder.
    QTEST(::dialogStartFolder(initialDir, proposed, QStringLiteral("Documents")), "expected");
}

QTEST_GUILESS_MAIN(TestFormLogic)
#include "tst_formlogic.moc"
