// Polling for log data in the window: "Get Logdata" sends "GetLog" on its cycle while the link
// is open. (The rule and the stale mark: tst_stalelamps; the poll timer: tst_ttimer.)

#include "ErrorBoxWatcher.h"
#include "main/Main.h"
#include "main/status/ErrorReport.h"
#include "main/TTimer.h"
#include "PanelFixture.h"
#include "serial/TComPort.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>

using Fixture = PanelFixture;

class TestPolling : public QObject
{
    Q_OBJECT

private slots:
    void pollingNeedsOpenLinkAndTick();
};

void TestPolling::pollingNeedsOpenLinkAndTick()
{
#ifdef Q_OS_WIN
    QSKIP("plays the device on a pseudo-terminal: POSIX only");
#else
    Fixture f({.active = true});
    QSignalSpy ticks(f.form->tmrLogData, &TTimer::timeout);
    f.form->tmrLogData->setInterval(30); // the test's own cycle: a whole second is too slow here
    QTest::mouseClick(f.form->chkbxLogdata, Qt::LeftButton);
    QVERIFY(f.form->chkbxLogdata->isChecked());
    QTRY_VERIFY(ticks.count() >= 3);
    QVERIFY(!f.form->ComPort1->Connected()); // a tick never opens the link
    QCOMPARE(f.pty.readAvailable(), QByteArray());

    f.openLink();
    QCOMPARE(f.pty.read(16), QByteArray("GetLog\r\nGetLog\r\n"));

    QTest::mouseClick(f.form->chkbxLogdata, Qt::LeftButton);
    QVERIFY(!f.form->chkbxLogdata->isChecked());
    f.pty.readAvailable();
    ticks.clear();
    QTRY_VERIFY(ticks.count() >= 3);
    QCOMPARE(f.pty.readAvailable(), QByteArray());

    pollEvery(*f.form, QStringLiteral("0")); // ticks the box again, then types 0
    QVERIFY(!f.form->tmrLogData->isActive()); // 0 stops polling
#endif
}

QUARVEL_TEST_MAIN(TestPolling)
#include "tst_polling.moc"
