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
#include <QApplication>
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
}

void TestPolling::cycleField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pasted"); // with Shift+Insert; else typed key by key
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("error");
    QTest::newRow("5 s") << "5" << false << 5000 << "";
    QTest::newRow("007") << "007" << false << 7000 << "";
    QTest::newRow("pasted $FF") << "$FF" << true << 255000 << "";
    QTest::newRow("pasted -5 stops") << "-5" << true << 0 << "";
    QTest::newRow("empty keeps the period") << "" << false << 10000 << "'' ist kein gültiger Integerwert.";
    QTest::newRow("pasted abc keeps the period") << "abc" << true << 10000 << "'abc' ist kein gültiger Integerwert.";
    QTest::newRow("pasted <b> shown as typed, not as markup")
        << "<b>" << true << 10000 << "'<b>' ist kein gültiger Integerwert.";
}

void TestPolling::cycleField()
{
    QFETCH(QString, text);
    QFETCH(bool, pasted);
    QFETCH(QString, error);
    Fixture f({.active = true});
    ErrorBoxWatcher watcher;
    clickAndEmpty(f.form->edtLogCyle);
    if (pasted) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert, Qt::ShiftModifier);
    } else {
        QTest::keyClicks(QApplication::focusWidget(), text);
    }
    QCOMPARE(f.form->edtLogCyle->text(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != f.form->edtLogCyle);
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
    Fixture f({.active = true});
    QLineEdit *field = f.form->edtLogCyle;
    clickAndEmpty(field);
    QTest::keyClicks(field, QStringLiteral("a1.x2-"));
    QCOMPARE(field->text(), QStringLiteral("12")); // only digits reach the field
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QStringLiteral("1"));

    QGuiApplication::clipboard()->setText(QStringLiteral("$FF"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier); // discarded by the key filter
    QCOMPARE(field->text(), QStringLiteral("1"));
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier); // pasting still works
    QCOMPARE(field->text(), QStringLiteral("$FF"));
    QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
    clickAndEmpty(field);
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(field->text(), QStringLiteral("123")); // at most three characters
}

QUARVEL_TEST_MAIN(TestPolling)
#include "tst_polling.moc"
