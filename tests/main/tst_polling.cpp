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
    void editingKeysInCycleField_data();
    void editingKeysInCycleField();
};

namespace {

// One key stroke as a keyboard gives it: "7" (a typed character), "End", "Backspace",
// "Shift+Insert", "Ctrl+A" (Ctrl with a letter brings its control character, 1 here, as on X11
// and Windows), "Ctrl+v" (Ctrl with the plain character, as macOS and test tools give it),
// "Ctrl+Shift+Z", "AltGr+@" (Ctrl+Alt with the character, as AltGr arrives on Windows).
void stroke(QWidget *widget, const QString &name)
{
    const auto keyOf = [](QChar c) { return Qt::Key(c.toUpper().unicode()); };
    if (name.size() == 1) {
        QTest::keyClick(widget, name.front().toLatin1());
    } else if (name == QLatin1String("End")) {
        QTest::keyClick(widget, Qt::Key_End);
    } else if (name == QLatin1String("Backspace")) {
        QTest::keyClick(widget, Qt::Key_Backspace);
    } else if (name == QLatin1String("Shift+Insert")) {
        QTest::keyClick(widget, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (name.startsWith(QLatin1String("AltGr+"))) {
        const QChar c = name.back();
        QTest::sendKeyEvent(QTest::Click, widget, keyOf(c), QString(c), Qt::ControlModifier | Qt::AltModifier);
    } else if (name.startsWith(QLatin1String("Ctrl+"))) {
        const QChar c = name.back();
        const Qt::KeyboardModifiers modifiers = name.startsWith(QLatin1String("Ctrl+Shift+"))
                                                    ? Qt::ControlModifier | Qt::ShiftModifier
                                                    : Qt::ControlModifier;
        const QString text = c >= u'A' && c <= u'Z' ? QString(QChar(c.unicode() - u'A' + 1)) : QString(c);
        QTest::sendKeyEvent(QTest::Click, widget, keyOf(c), text, modifiers);
    } else {
        QFAIL(qPrintable(QStringLiteral("no such stroke: ") + name));
    }
}

} // namespace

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
    QTest::addColumn<QString>("how"); // "typed" key by key, or the keys that paste it
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("error");
    QTest::newRow("5 s") << "5" << "typed" << 5000 << "";
    QTest::newRow("007") << "007" << "typed" << 7000 << "";
    QTest::newRow("pasted $FF") << "$FF" << "Shift+Insert" << 255000 << "";
    QTest::newRow("pasted $FF with Ctrl+V") << "$FF" << "Ctrl+V" << 255000 << "";
    QTest::newRow("pasted -5 stops") << "-5" << "Shift+Insert" << 0 << "";
    QTest::newRow("empty keeps the period") << "" << "typed" << 10000 << "'' ist kein gültiger Integerwert.";
    QTest::newRow("pasted abc keeps the period") << "abc" << "Shift+Insert" << 10000 << "'abc' ist kein gültiger Integerwert.";
    QTest::newRow("pasted abc with Ctrl+V keeps the period")
        << "abc" << "Ctrl+V" << 10000 << "'abc' ist kein gültiger Integerwert.";
    QTest::newRow("pasted <b> shown as typed, not as markup")
        << "<b>" << "Shift+Insert" << 10000 << "'<b>' ist kein gültiger Integerwert.";
}

void TestPolling::cycleField()
{
    QFETCH(QString, text);
    QFETCH(QString, how);
    QFETCH(QString, error);
    Fixture f({.active = true});
    ErrorBoxWatcher watcher;
    clickAndEmpty(f.form->edtLogCyle);
    if (how == QLatin1String("typed")) {
        QTest::keyClicks(QApplication::focusWidget(), text);
    } else {
        QGuiApplication::clipboard()->setText(text);
        stroke(QApplication::focusWidget(), how);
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
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier); // pasting is not typing
    QCOMPARE(field->text(), QStringLiteral("$FF"));
    QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
    clickAndEmpty(field);
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(field->text(), QStringLiteral("123")); // at most three characters
}

void TestPolling::editingKeysInCycleField_data()
{
    QTest::addColumn<QStringList>("keys"); // after a click into the middle of "10"
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipboardAfter");
    QTest::newRow("Ctrl+A then 7 replaces all") << QStringList{"Ctrl+A", "7"} << "x" << "7" << "x";
    QTest::newRow("Ctrl+C copies") << QStringList{"Ctrl+A", "Ctrl+C"} << "x" << "10" << "10";
    QTest::newRow("Ctrl+X cuts") << QStringList{"Ctrl+A", "Ctrl+X"} << "x" << "" << "10";
    QTest::newRow("Ctrl+V pastes") << QStringList{"Ctrl+A", "Ctrl+V"} << "25" << "25" << "25";
    QTest::newRow("Ctrl+C, emptied, Ctrl+V brings it back")
        << QStringList{"Ctrl+A", "Ctrl+C", "End", "Backspace", "Backspace", "Ctrl+V"} << "x" << "10" << "10";
    QTest::newRow("Ctrl+V keeps to three characters") << QStringList{"Ctrl+A", "Ctrl+V"} << "12345" << "123" << "12345";
    QTest::newRow("Ctrl+V takes a non-number as Shift+Insert does")
        << QStringList{"Ctrl+A", "Ctrl+V"} << "$FF" << "$FF" << "$FF";
    QTest::newRow("Ctrl+Z undoes typing") << QStringList{"Ctrl+A", "7", "Ctrl+Z"} << "x" << "10" << "x";
    QTest::newRow("Ctrl+Z undoes a paste") << QStringList{"Ctrl+A", "Ctrl+V", "Ctrl+Z"} << "25" << "10" << "25";
    QTest::newRow("Ctrl+Shift+Z redoes") << QStringList{"Ctrl+A", "7", "Ctrl+Z", "Ctrl+Shift+Z"} << "x" << "7" << "x";
    QTest::newRow("Ctrl with a plain letter (macOS) is a shortcut too")
        << QStringList{"Ctrl+a", "Ctrl+v"} << "42" << "42" << "42";
    QTest::newRow("Ctrl with a digit types nothing") << QStringList{"Ctrl+A", "Ctrl+7"} << "x" << "10" << "x";
    QTest::newRow("AltGr letters are typed text: not digits") << QStringList{"Ctrl+A", "AltGr+@"} << "x" << "10" << "x";
    QTest::newRow("AltGr superscript two is not a digit") << QStringList{"Ctrl+A", "AltGr+²"} << "x" << "10" << "x";
    QTest::newRow("a digit that comes with Ctrl+Alt is typed") << QStringList{"Ctrl+A", "AltGr+5"} << "x" << "5" << "x";
}

void TestPolling::editingKeysInCycleField()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, clipboard);
    Fixture f({.active = true});
    QLineEdit *field = f.form->edtLogCyle;
    QTest::mouseClick(field, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), field);
    QVERIFY(!field->hasSelectedText());
    QGuiApplication::clipboard()->setText(clipboard);
    for (const QString &key : keys)
        stroke(QApplication::focusWidget(), key);
    QTEST(field->text(), "text");
    QTEST(QGuiApplication::clipboard()->text(), "clipboardAfter");
}

QUARVEL_TEST_MAIN(TestPolling)
#include "tst_polling.moc"
