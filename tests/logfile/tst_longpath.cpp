/*
 * Table-driven check of the path rewriting that lets Windows open files beyond its classic length
 * limit. Each row pairs a path with the form expected back: unchanged when short, not fully
 * qualified or already prefixed, otherwise with a prefix chosen by drive or share. The long inputs
 * are generated to an exact length, so the rows on either side of the limit differ by one
 * character.
 */
#include "logfile/LongPath.h"

#include <QTest>

class TestLongPath : public QObject
{
    Q_OBJECT

private slots:
    void longPathForm_data();
    void longPathForm();
};

namespace {

// head, then folders, to a log file's name of exactly `length` characters in all.
QString pathOf(const QString &head, qsizetype length)
{
    // The head must be shorter than length - 4, or the cut below eats into it. For "C:\Logs\" and
    // 259, eleven folders of 23 characters make 261, cut to 255, and ".csv" brings it to 259.
    QString path = head;
    while (path.size() < length)
        path += QStringLiteral("Messreihe Schwingtisch\\");
    path.truncate(length - 4);
    return path + QStringLiteral(".csv");
}

} // namespace

void TestLongPath::longPathForm_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    const QString drive259 = pathOf(QStringLiteral("C:\\Logs\\"), 259);
    const QString drive260 = pathOf(QStringLiteral("C:\\Logs\\"), 260);
    const QString drive400 = pathOf(QStringLiteral("D:\\Prüfstand\\"), 400);
    const QString share300 = pathOf(QStringLiteral("\\\\labor-nas\\logs\\"), 300);
    QVERIFY(drive259.size() == 259 && drive260.size() == 260 && drive400.size() == 400 && share300.size() == 300);

    QTest::newRow("short absolute: as the system always took it") << "C:\\Logs\\shaker.csv" << "C:\\Logs\\shaker.csv";
    QTest::newRow("short share") << "\\\\labor-nas\\logs\\shaker.csv" << "\\\\labor-nas\\logs\\shaker.csv";
    QTest::newRow("259 characters: the longest plain path") << drive259 << drive259;
    QTest::newRow("260 characters") << drive260 << "\\\\?\\" + drive260;
    QTest::newRow("long absolute with umlauts") << drive400 << "\\\\?\\" + drive400;
    QTest::newRow("long absolute, lower-case drive") << "c" + drive400.mid(1) << "\\\\?\\c" + drive400.mid(1);
    // Windows takes a prefixed path literally and no longer turns '/' into '\', so the expected
    // form has backslashes throughout.
    QTest::newRow("long absolute with forward slashes")
        << QString(drive400).replace(QLatin1Char('\\'), QLatin1Char('/')) << "\\\\?\\" + drive400;
    // mid(2) drops the share's two leading backslashes, which the UNC prefix replaces.
    QTest::newRow("long share") << share300 << "\\\\?\\UNC\\" + share300.mid(2);
    QTest::newRow("long share with forward slashes")
        << QString(share300).replace(QLatin1Char('\\'), QLatin1Char('/')) << "\\\\?\\UNC\\" + share300.mid(2);

    const QString relative = pathOf(QStringLiteral("Logs\\"), 300);
    QTest::newRow("long relative: only the system knows its folder") << relative << relative;
    QTest::newRow("long relative to the drive's root") << "\\" + relative << "\\" + relative;
    QTest::newRow("long relative to a drive's current folder") << "C:" + relative << "C:" + relative;
    const QString serverOnly = "\\\\" + QString(300, QLatin1Char('n'));
    QTest::newRow("long, a server without a share") << serverOnly << serverOnly;

    QTest::newRow("already prefixed") << "\\\\?\\" + drive400 << "\\\\?\\" + drive400;
    QTest::newRow("already prefixed share") << "\\\\?\\UNC\\" + share300.mid(2) << "\\\\?\\UNC\\" + share300.mid(2);
    QTest::newRow("short, already prefixed") << "\\\\?\\C:\\Logs\\shaker.csv" << "\\\\?\\C:\\Logs\\shaker.csv";
    QTest::newRow("a device stays a device") << "\\\\.\\COM1" << "\\\\.\\COM1";
    // Long and beginning with two backslashes like a share, yet it must not get the UNC prefix.
    QTest::newRow("long device name") << "\\\\.\\pipe\\" + relative << "\\\\.\\pipe\\" + relative;
    QTest::newRow("empty") << "" << "";
}

void TestLongPath::longPathForm()
{
    QFETCH(QString, path);
    // The leading :: is needed because the test slot of the same name hides the function under
    // test.
    QTEST(::longPathForm(path), "expected");
}

QTEST_GUILESS_MAIN(TestLongPath)
#include "tst_longpath.moc"
