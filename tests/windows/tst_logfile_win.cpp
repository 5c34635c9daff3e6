// The log file on Windows, as the operator meets it: names with umlauts and spaces written
// byte-exact, a viewer following the file while the panel writes it, anything that is not a disk
// file refused, a file another program holds without sharing waited for (its name with the
// system's reason when it is chosen), and a failed write cut back to the last whole record and
// counted as on Linux.
//
// Only what Wine can make is here: a disk that fills up cannot be had (and so no write that
// stops short after part of its bytes); a write into a byte range another handle has locked
// fails as a whole, which is the failed write of these tests.

#include "app/ProcessSetup.h"
#include "device/LineFormat.h"
#include "DialogDriver.h"
#include "ErrorBoxWatcher.h"
#include "logfile/LogFile.h"
#include "logfile/LogWriter.h"
#include "main/status/ErrorReport.h"
#include "PanelWindow.h"
#include "UnderWine_win.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <windows.h>

namespace {

// A handle of another program's, closed when it goes.
class OtherHandle
{
public:
    OtherHandle(const QString &path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING)
        : m_handle(::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), access,
                                 share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)),
          m_error(m_handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0)
    {
    }
    explicit OtherHandle(HANDLE handle) : m_handle(handle), m_error(handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0) {}
    ~OtherHandle()
    {
        if (isValid())
            ::CloseHandle(m_handle);
    }
    OtherHandle(const OtherHandle &) = delete;
    OtherHandle &operator=(const OtherHandle &) = delete;

    bool isValid() const { return m_handle != INVALID_HANDLE_VALUE; }
    DWORD error() const { return m_error; }
    HANDLE get() const { return m_handle; }

    // All that the handle can read from where it stands.
    QByteArray readAvailable() const
    {
        QByteArray out;
        char buffer[4096];
        DWORD n = 0;
        while (::ReadFile(m_handle, buffer, sizeof buffer, &n, nullptr) && n > 0)
            out.append(buffer, qsizetype(n));
        return out;
    }

private:
    HANDLE m_handle;
    DWORD m_error;
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

QList<LineFormat::RxText> whole(const QList<QByteArray> &lines)
{
    QList<LineFormat::RxText> texts;
    for (const QByteArray &line : lines)
        texts.append({line, true});
    return texts;
}

// start, then folders, then a file name, to `length` characters after the test's folder.
QString longName(const QString &start, qsizetype length)
{
    QString name = start;
    while (name.size() < length)
        name += QStringLiteral("Messreihe Schwingtisch Prüfstand 4/");
    name.truncate(length - 4);
    if (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    return name + QStringLiteral(".csv");
}

const QRegularExpression Resumed(
    QStringLiteral("^Log resumed at \\d\\d:\\d\\d:\\d\\d after (\\d+) records? lost since \\d\\d:\\d\\d:\\d\\d \\((.*)\\)$"));

} // namespace

class TestLogFileWin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wideNames_data();
    void wideNames();
    void endingMidLine();
    void longRelativeName();
    void sharedForReading();
    void openRecordReadable();
    void notADiskFile_data();
    void notADiskFile();
    void heldWithoutSharing_data();
    void heldWithoutSharing();
    void heldFileChosenShowsReason();
    void failedWriteCounted();
    void failedWriteCutsBackOpenRecord();

private:
    QTemporaryDir m_dir;
};

void TestLogFileWin::initTestCase()
{
    setUpProcess();
    QVERIFY(m_dir.isValid());
}

void TestLogFileWin::wideNames_data()
{
    QTest::addColumn<QString>("name"); // below the test's folder
    QTest::addColumn<QByteArray>("before"); // "<none>": no file yet
    QTest::addColumn<QByteArray>("received"); // one record, without its line end
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        if (b != '\n' && b != '\r')
            all.append(char(b));
    QTest::newRow("umlauts and spaces, new file")
        << QStringLiteral("Messläufe März/Schüttler Größe 2 – ÄÖÜ ß.csv") << QByteArray("<none>") << QByteArray("A;1;");
    QTest::newRow("umlauts, existing file appended after its last line")
        << QStringLiteral("Öl/Prüfung öl.csv") << QByteArray("alt;mit Zeilenende\r\n") << QByteArray("A;1;");
    QTest::newRow("every byte value except CR and LF") << QStringLiteral("Bytes/alle Bytes ÿ.csv") << QByteArray("<none>") << all;
    // Windows itself refuses a plain path this long (Wine does not, so under Wine this only
    // shows that the long form leads to the same file).
    QTest::newRow("a path of more than 260 characters")
        << longName(QStringLiteral("Lang/"), 300) << QByteArray("alt;\r\n") << QByteArray("A;1;");
}

void TestLogFileWin::wideNames()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, received);
    const QString path = m_dir.filePath(name);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    if (before != "<none>") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(before), before.size());
    }
    LogWriter writer;
    writer.touch(path);
    writer.write(path, whole({received, "B;2;"}));
    QCOMPARE(writer.stateText(), QString());
    // The file under exactly that name, nothing else beside it.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    QCOMPARE(contents(path), (before == "<none>" ? QByteArray() : before) + received + "\r\nB;2;\r\n");
}

void TestLogFileWin::endingMidLine()
{
    // A file that ends in the middle of a line (another program's, or a panel's that was ended
    // by force): the next record starts a line of its own, and nothing of the file goes.
    const QString path = m_dir.filePath(QStringLiteral("Öl/ohne Zeilenende.csv"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("alt;ohne Zeilenende"), 19);
    }
    LogWriter writer;
    writer.write(path, whole({"A;1;"}));
    QCOMPARE(contents(path), QByteArray("alt;ohne Zeilenende\r\nA;1;\r\n"));
}

void TestLogFileWin::longRelativeName()
{
    // A relative name is taken from the current folder, also when the whole path is long.
    const QString name = longName(QStringLiteral("Relativ ä/"), 280);
    const QString folder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const auto back = qScopeGuard([&folder] { QDir::setCurrent(folder); });
    QVERIFY(QDir().mkpath(QFileInfo(name).path()));
    LogWriter writer;
    writer.write(QDir::toNativeSeparators(name), whole({"A;1;"}));
    QCOMPARE(writer.stateText(), QString());
    QCOMPARE(contents(m_dir.filePath(name)), QByteArray("A;1;\r\n"));
}

void TestLogFileWin::sharedForReading()
{
    const QString path = m_dir.filePath(QStringLiteral("gelesen während.csv"));
    LogFile::Opened opened = LogFile::openForAppend(path);
    QVERIFY(opened.file.isOpen());
    // A viewer opens the file while the panel has it open: it must let the panel go on writing.
    OtherHandle viewer(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    QVERIFY2(viewer.isValid(), qPrintable(LogFile::reason(int(viewer.error()))));
    QCOMPARE(viewer.readAvailable(), QByteArray());
    for (const QByteArray &record : {QByteArray("A;1;\r\n"), QByteArray("B;2;\r\n"), QByteArray("C;3;\r\n")}) {
        const LogFile::Written written = opened.file.writeWhole(record);
        QCOMPARE(written.error, 0);
        QCOMPARE(written.done, record.size());
        QCOMPARE(viewer.readAvailable(), record); // each record as soon as it is written
    }
    QCOMPARE(opened.file.close(), 0);

    // A viewer that was there first does not keep the panel out.
    LogWriter writer;
    writer.write(path, whole({"D;4;"}));
    QCOMPARE(writer.stateText(), QString());
    QCOMPARE(viewer.readAvailable(), QByteArray("D;4;\r\n"));
}

void TestLogFileWin::openRecordReadable()
{
    // While a long record is open, the panel keeps its file open between batches: a viewer
    // still reads it, and the record's beginning is there for it to see.
    const QString path = m_dir.filePath(QStringLiteral("langer Datensatz.csv"));
    LogWriter writer;
    const QByteArray piece(LineFormat::MaxPending, 'p');
    writer.write(path, {{"one;", true}, {piece, false}});
    OtherHandle viewer(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    QVERIFY2(viewer.isValid(), qPrintable(LogFile::reason(int(viewer.error()))));
    QVERIFY(viewer.readAvailable() == "one;\r\n" + piece);
    writer.write(path, {{"end", true}, {"two;", true}});
    QVERIFY(viewer.readAvailable() == QByteArray("end\r\ntwo;\r\n"));
    QCOMPARE(writer.stateText(), QString());
}

void TestLogFileWin::notADiskFile_data()
{
    QTest::addColumn<QString>("name"); // "<folder>", "<pipe>": made by the test
    QTest::newRow("folder") << "<folder>";
    QTest::newRow("NUL") << "NUL";
    QTest::newRow("NUL by its device path") << "\\\\.\\NUL";
    QTest::newRow("NUL.csv in a folder: the device all the same") << "<folder>/NUL.csv";
    QTest::newRow("named pipe with a reader") << "<pipe>";
}

void TestLogFileWin::notADiskFile()
{
    QFETCH(QString, name);
    const QString folder = m_dir.filePath(QStringLiteral("Ordner ä"));
    QVERIFY(QDir().mkpath(folder));
    QString path = name;
    path.replace(QLatin1String("<folder>"), folder);
    std::optional<OtherHandle> pipe;
    if (name == QLatin1String("<pipe>")) {
        path = QStringLiteral("\\\\.\\pipe\\quarvel-log-test-%1").arg(::GetCurrentProcessId());
        pipe.emplace(::CreateNamedPipeW(reinterpret_cast<const wchar_t *>(path.utf16()), PIPE_ACCESS_INBOUND,
                                        PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 0, 4096, 0, nullptr));
        QVERIFY(pipe->isValid());
        ::ConnectNamedPipe(pipe->get(), nullptr); // waits for a writer, without blocking (PIPE_NOWAIT)
    }
    const QStringList filesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    LogWriter writer;
    writer.touch(path);
    const QString refused = QStringLiteral("Log not written: %1 is not a regular file").arg(path);
    QCOMPARE(writer.stateText(), refused);
    if (pipe) { // ready for the next writer: the pipe has one end for one writer at a time
        ::DisconnectNamedPipe(pipe->get());
        ::ConnectNamedPipe(pipe->get(), nullptr);
    }
    writer.write(path, whole({"A;1;", "B;2;"}));
    QCOMPARE(writer.stateText(), refused + QStringLiteral(" (2 records)"));
    QCOMPARE(writer.lostRecords(), 2);
    // Refused, not written: nothing went in, nothing was made beside it.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesBefore);
    if (pipe) {
        DWORD waiting = 0;
        ::PeekNamedPipe(pipe->get(), nullptr, 0, nullptr, &waiting, nullptr);
        QCOMPARE(waiting, DWORD(0));
    }
}

void TestLogFileWin::heldWithoutSharing_data()
{
    QTest::addColumn<bool>("otherProcess"); // held by a helper process, else by a handle of this one
    QTest::newRow("another handle in this process") << false;
    QTest::newRow("another program (helper process)") << true;
}

void TestLogFileWin::heldWithoutSharing()
{
    // Another program has the file open and shares it with nobody, as a spreadsheet has an open
    // CSV: the records wait, and are written in order once it lets go.
    QFETCH(bool, otherProcess);
    const QString path = m_dir.filePath(otherProcess ? QStringLiteral("gesperrt ü 2.csv") : QStringLiteral("gesperrt ü.csv"));
    LogWriter writer;
    writer.write(path, whole({"A;1;"}));
    // The panel lets go of the file once that record is on the disk, within a second.
    QTRY_VERIFY_WITH_TIMEOUT(!writer.syncPending(), 5000);
    std::unique_ptr<OtherHandle> holder;
    QProcess helper;
    if (otherProcess) {
        helper.start(QCoreApplication::applicationDirPath() + QStringLiteral("/hold_file.exe"), {QDir::toNativeSeparators(path)});
        QVERIFY(helper.waitForStarted(20000));
        QTRY_VERIFY_WITH_TIMEOUT(helper.canReadLine() || helper.state() == QProcess::NotRunning, 20000);
        QCOMPARE(helper.readLine().trimmed(), QByteArray("held"));
    } else {
        holder = std::make_unique<OtherHandle>(path, GENERIC_READ | GENERIC_WRITE, 0);
        QVERIFY(holder->isValid());
    }
    writer.write(path, whole({"B;2;", "C;3;"}));
    writer.write(path, {{"D;", false}});
    QCOMPARE(writer.stateText(), QStringLiteral("Log waiting: %1 is in use by another program (3 records waiting)").arg(path));
    QCOMPARE(writer.lostRecords(), 0);
    QCOMPARE(writer.waitingRecords(), 3);
    writer.write(path, {{"4;", true}});
    QCOMPARE(writer.waitingRecords(), 3);

    // The other program lets go: the records that waited are written within a second or so.
    if (otherProcess) {
        helper.closeWriteChannel();
        QVERIFY(helper.waitForFinished(20000));
        QCOMPARE(helper.exitCode(), 0);
    } else {
        holder.reset();
    }
    QTRY_COMPARE_WITH_TIMEOUT(writer.waitingRecords(), 0, 20000);
    QCOMPARE(contents(path), QByteArray("A;1;\r\nB;2;\r\nC;3;\r\nD;4;\r\n"));
    QCOMPARE(writer.stateText(), QString());
}

void TestLogFileWin::heldFileChosenShowsReason()
{
    // The operator chooses a file that another program holds: the status bar says why at once.
    PanelWindow f({.active = true});
    ErrorBoxWatcher watcher;
    const QString path = f.file(QStringLiteral("offen in Excel.csv"));
    OtherHandle holder(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    QVERIFY(holder.isValid());
    DialogDriver driver;
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, path); };
    QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12)); // empty File: the dialog
    QVERIFY(f.form->chkbxSaveLog->isChecked());
    QCOMPARE(driver.seen.size(), 1);
    const QString chosen = f.form->svLogdata.FileName;
    QCOMPARE(QFileInfo(chosen), QFileInfo(path));
    QTRY_COMPARE(f.form->lblLogState->text(), QStringLiteral("Log not written: %1: %2")
                                                  .arg(chosen, LogFile::reason(ERROR_SHARING_VIOLATION)));
    QCOMPARE(watcher.reports.size(), 0);
}

void TestLogFileWin::failedWriteCounted()
{
    if (underWine())
        QSKIP("Wine lets a write pass over a byte range that another handle has locked");
    const QString path = m_dir.filePath(QStringLiteral("Schreibfehler.csv"));
    LogWriter writer;
    writer.write(path, whole({"A;1;"}));
    QString cause;
    {
        // Another program locks the bytes after the end: the next write fails as a whole.
        OtherHandle locker(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        QVERIFY(locker.isValid());
        OVERLAPPED at{};
        at.Offset = 6;
        QVERIFY(::LockFileEx(locker.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1 << 20, 0, &at));
        writer.write(path, whole({"B;2;", "C;3;", "D;4;"}));
        cause = QStringLiteral("%1: %2").arg(path, LogFile::reason(ERROR_LOCK_VIOLATION));
        QCOMPARE(writer.stateText(), QStringLiteral("Log not written: %1 (3 records)").arg(cause));
        QCOMPARE(contents(path), QByteArray("A;1;\r\n"));
        writer.write(path, whole({"E;5;"}));
        QCOMPARE(writer.stateText(), QStringLiteral("Log not written: %1 (4 records)").arg(cause));
        QVERIFY(::UnlockFileEx(locker.get(), 0, 1 << 20, 0, &at));
    }
    writer.write(path, whole({"F;6;"}));
    QCOMPARE(contents(path), QByteArray("A;1;\r\nF;6;\r\n"));
    const auto match = Resumed.match(writer.stateText());
    QVERIFY2(match.hasMatch(), qPrintable(writer.stateText()));
    QCOMPARE(match.captured(1), QStringLiteral("4"));
    QCOMPARE(match.captured(2), cause);
}

void TestLogFileWin::failedWriteCutsBackOpenRecord()
{
    if (underWine())
        QSKIP("Wine lets a write pass over a byte range that another handle has locked");
    // A long record's first piece is in the file when the write of its next piece fails: the
    // beginning is taken back, so the file ends with its last whole record.
    const QString path = m_dir.filePath(QStringLiteral("abgeschnitten.csv"));
    LogWriter writer;
    const QByteArray piece(LineFormat::MaxPending, 'p');
    writer.write(path, {{"one;", true}, {piece, false}});
    QVERIFY(contents(path) == "one;\r\n" + piece);
    {
        OtherHandle locker(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        QVERIFY(locker.isValid());
        OVERLAPPED at{};
        at.Offset = DWORD(6 + piece.size() + 100);
        QVERIFY(::LockFileEx(locker.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1 << 24, 0, &at));
        writer.write(path, {{piece, false}});
        QCOMPARE(contents(path), QByteArray("one;\r\n"));
        QCOMPARE(writer.lostRecords(), 1);
        QCOMPARE(writer.stateText(), QStringLiteral("Log not written: %1: %2 (1 record)")
                                         .arg(path, LogFile::reason(ERROR_LOCK_VIOLATION)));
        QVERIFY(::UnlockFileEx(locker.get(), 0, 1 << 24, 0, &at));
    }
    // The rest of that record is not written as a record of its own; the next one is.
    writer.write(path, {{"tail", true}, {"two;", true}});
    QCOMPARE(contents(path), QByteArray("one;\r\ntwo;\r\n"));
    QVERIFY(writer.stateText().startsWith(QStringLiteral("Log resumed at ")));
    QCOMPARE(writer.lostRecords(), 0);
}

QUARVEL_TEST_MAIN(TestLogFileWin)
#include "tst_logfile_win.moc"
