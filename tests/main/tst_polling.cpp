// Polling for log data: "Get Logdata" sends "GetLog" on its cycle while the link is open, and the
// cycle field takes whole seconds only.

#include "ErrorBoxWatcher.h"
#include "ErrorReport.h"
#include "Main.h"
#include "PanelFixture.h"
#include "TComPort.h"
#include "TTimer.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using Fixture = PanelFixture;

class TestPolling : public QObject
{
    Q_OBJECT

private slots:
    void pollingNeedsOpenLinkAndTick();
    void cycleField_data();
    void cycleField();
    void cycleFieldKeys();
};

void TestPolling::pollingNeedsOpenLinkAndTick()
{
    Fixture f;
    QSignalSpy ticks(f.form->tmrLogData, &TTimer::timeout);
    f.form->tmrLogData->setInterval(30);
    f.form->chkbxLogdata->setChecked(true);
    QTRY_VERIFY(ticks.count() >= 3);
    QVERIFY(!f.form->ComPort1->Connected()); // a tick never opens the link
    QCOMPARE(f.pty.readAvailable(), QByteArray());

    f.openLink();
    QCOMPARE(f.pty.read(16), QByteArray("GetLog\r\nGetLog\r\n"));

    f.form->chkbxLogdata->setChecked(false);
    f.pty.readAvailable();
    ticks.clear();
    QTRY_VERIFY(ticks.count() >= 3);
    QCOMPARE(f.pty.readAvailable(), QByteArray());

    f.form->chkbxLogdata->setChecked(true);
    f.form->edtLogCyle->setText(QStringLiteral("0"));
    f.form->edtLogCyle->setFocus();
    f.form->edtOutput->setFocus(Qt::TabFocusReason);
    QVERIFY(!f.form->tmrLogData->isActive()); // 0 stops polling
}

void TestPolling::cycleField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("error");
    QTest::newRow("5 s") << "5" << 5000 << "";
    QTest::newRow("007") << "007" << 7000 << "";
    QTest::newRow("pasted $FF") << "$FF" << 255000 << "";
    QTest::newRow("pasted -5 stops") << "-5" << 0 << "";
    QTest::newRow("empty keeps the period") << "" << 10000 << "'' ist kein gültiger Integerwert.";
    QTest::newRow("pasted abc keeps the period") << "abc" << 10000 << "'abc' ist kein gültiger Integerwert.";
    QTest::newRow("pasted <b> shown as typed, not as markup") << "<b>" << 10000 << "'<b>' ist kein gültiger Integerwert.";
}

void TestPolling::cycleField()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    Fixture f;
    ErrorBoxWatcher watcher;
    f.form->edtLogCyle->setFocus();
    f.form->edtLogCyle->setText(text);
    f.form->edtOutput->setFocus(Qt::TabFocusReason);
    QTEST(f.form->tmrLogData->Interval(), "interval");
    if (error.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(watcher.reports.size(), 0);
    } else {
        QTRY_COMPARE(watcher.texts(), QStringList{error});
        QCOMPARE(watcher.reports[0].format, Qt::PlainText);
    }
}

void TestPolling::cycleFieldKeys()
{
    Fixture f;
    QLineEdit *field = f.form->edtLogCyle;
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("a1.x2-"));
    QCOMPARE(field->text(), QStringLiteral("12")); // only digits reach the field
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QStringLiteral("1"));

    QGuiApplication::clipboard()->setText(QStringLiteral("$FF"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier); // discarded by the key filter
    QCOMPARE(field->text(), QStringLiteral("1"));
    field->clear();
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier); // pasting still works
    QCOMPARE(field->text(), QStringLiteral("$FF"));
    QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
    field->clear();
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(field->text(), QStringLiteral("123")); // at most three characters
}

QUARVEL_TEST_MAIN(TestPolling)
#include "tst_polling.moc"
