// The Windows session ends (logoff, shutdown, an update's restart) while the panel logs a long
// record. Windows asks each top-level window (WM_QUERYENDSESSION), tells it the answer
// (WM_ENDSESSION) and ends the process as soon as the last window has answered: what the log is
// to keep has to be done by then. Run with Qt's Windows platform on a display of its own, since
// the messages reach a real window only there (the offscreen platform has no window to send to).

#include "app/ProcessSetup.h"
#include "device/LineFormat.h"
#include "ErrorBoxWatcher.h"
#include "main/status/ErrorReport.h"
#include "PanelWindow.h"

#include <QFile>
#include <QTest>

#include <windows.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

BOOL CALLBACK collectWindow(HWND window, LPARAM windows)
{
    reinterpret_cast<QList<HWND> *>(windows)->append(window);
    return TRUE;
}

// What Windows does at the session's end, to every top-level window of the panel's thread:
// asks, then tells whether the session really ends (another program may have refused).
void endSession(bool ends, LPARAM reason)
{
    QList<HWND> windows;
    ::EnumThreadWindows(::GetCurrentThreadId(), collectWindow, reinterpret_cast<LPARAM>(&windows));
    QVERIFY(!windows.isEmpty());
    for (HWND window : windows)
        ::SendMessageW(window, WM_QUERYENDSESSION, 0, reason);
    for (HWND window : windows)
        ::SendMessageW(window, WM_ENDSESSION, ends ? TRUE : FALSE, reason);
}

} // namespace

class TestSessionEndWin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // The order matters: the session can end only once per process.
    void sessionEndCancelledKeepsLogging();
    void sessionEndTakesBackOpenRecord_data();
    void sessionEndTakesBackOpenRecord();
};

void TestSessionEndWin::initTestCase()
{
    setUpProcess();
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("windows"));
}

void TestSessionEndWin::sessionEndCancelledKeepsLogging()
{
    // Another program refused the logoff: the session goes on, and so does the record.
    PanelWindow f;
    const QString path = f.file(QStringLiteral("Abgebrochen.csv"));
    f.form->logWriter.write(path, {{"one;", true}, {"LOG;0;", false}});
    endSession(false, ENDSESSION_LOGOFF);
    f.form->logWriter.write(path, {{"1;", true}});
    QCOMPARE(contents(path), QByteArray("one;\r\nLOG;0;1;\r\n"));
}

void TestSessionEndWin::sessionEndTakesBackOpenRecord_data()
{
    QTest::addColumn<qsizetype>("reason");
    // One row only: the process's session ends once. Logoff is the case found (the panel left
    // running at the end of a shift); a shutdown reaches the window the same way.
    QTest::newRow("logoff") << qsizetype(ENDSESSION_LOGOFF);
}

void TestSessionEndWin::sessionEndTakesBackOpenRecord()
{
    QFETCH(qsizetype, reason);
    PanelWindow f;
    const QString path = f.file(QStringLiteral("Sitzungsende.csv"));
    const QByteArray piece(LineFormat::MaxPending, 'p');
    f.form->logWriter.write(path, {{"one;", true}, {piece, false}});
    QVERIFY(contents(path) == "one;\r\n" + piece);
    endSession(true, LPARAM(reason));
    // No event loop runs after this: Windows ends the process once the windows have answered.
    QCOMPARE(contents(path), QByteArray("one;\r\n"));
}

QUARVEL_TEST_MAIN(TestSessionEndWin)
#include "tst_sessionend_win.moc"
