// The log cycle field: whole seconds typed as digits, whatever the keyboard brings (dead keys,
// input methods, AltGr), pasting and the editing shortcuts as in any field, and the cycle taken
// when the field is left. The one rule alone, the filter on a bare field, and the window.

#include "ErrorBoxWatcher.h"
#include "main/keys/CycleField.h"
#include "main/Main.h"
#include "main/status/ErrorReport.h"
#include "main/TTimer.h"
#include "PanelFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

using Fixture = PanelFixture;

// Tests the cycle field on three levels: the rule for a single character, the filter on a bare
// QLineEdit, and the field in the panel, where leaving it sets the interval of the log timer. Each
// panel test makes a new fixture, whose field starts with "10" and whose timer starts at 10000 ms.
// Keys go to the widget that has the focus, so the window must be active before the first stroke.
// The clipboard outlives a row, so the tests that paste or compare it set it first.
class TestCycleField : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void filter_data();
    void filter();
    void cycleField_data();
    void cycleField();
    void cycleFieldKeys();
    void editingKeysInCycleField_data();
    void editingKeysInCycleField();
    void inputMethodInCycleField_data();
    void inputMethodInCycleField();
    void leaveCycleField_data();
    void leaveCycleField();
    void tabLeavesCycleField();
};

namespace {

// One key stroke as a keyboard gives it: "7" (a typed character), "End", "Backspace",
// "Shift+Insert", "Ctrl+A" (Ctrl with a letter brings its control character, 1 here, as on X11
// and Windows), "Ctrl+v" (Ctrl with the plain character, as macOS and test tools give it),
// "Ctrl+Shift+Z", "AltGr+@" (Ctrl+Alt with the character, as AltGr arrives on Windows).
void stroke(QWidget *widget, const QString &name)
{
    // Qt's key codes for Latin-1 letters, digits and signs equal their upper-case character codes,
    // so "v" and "V" both give Key_V and "7" gives Key_7.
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
        // The last character of the name is the one struck; the modifiers before it only choose
        // the branch.
        const QChar c = name.back();
        QTest::sendKeyEvent(QTest::Click, widget, keyOf(c), QString(c), Qt::ControlModifier | Qt::AltModifier);
    } else if (name.startsWith(QLatin1String("Ctrl+"))) {
        const QChar c = name.back();
        // "Ctrl+Shift+Z" starts with "Ctrl+" as well, so the longer prefix has to be looked for
        // here to add Shift.
        const Qt::KeyboardModifiers modifiers = name.startsWith(QLatin1String("Ctrl+Shift+"))
                                                    ? Qt::ControlModifier | Qt::ShiftModifier
                                                    : Qt::ControlModifier;
        // Ctrl+A becomes character 1 and Ctrl+V becomes 22. A small letter or a digit keeps its
        // own text, so Ctrl+7 arrives as a "7" with Ctrl held, which the field must not take for
        // typing.
        const QString text = c >= u'A' && c <= u'Z' ? QString(QChar(c.unicode() - u'A' + 1)) : QString(c);
        QTest::sendKeyEvent(QTest::Click, widget, keyOf(c), text, modifiers);
    } else {
        // A misspelt name in a row fails the test here instead of pressing nothing unnoticed.
        QFAIL(qPrintable(QStringLiteral("no such stroke: ") + name));
    }
}

} // namespace

void TestCycleField::rule_data()
{
    QTest::addColumn<QChar>("c");
    QTest::addColumn<bool>("taken");
    QTest::newRow("0") << QChar(u'0') << true;
    QTest::newRow("9") << QChar(u'9') << true;
    // The rule takes this one character that is no digit. That a committed backspace still erases
    // nothing is a matter for the filter, tested below.
    QTest::newRow("backspace") << QChar(8) << true;
    QTest::newRow("full stop") << QChar(u'.') << false;
    QTest::newRow("comma") << QChar(u',') << false;
    QTest::newRow("minus") << QChar(u'-') << false;
    QTest::newRow("plus") << QChar(u'+') << false;
    QTest::newRow("space") << QChar(u' ') << false;
    QTest::newRow("letter") << QChar(u'a') << false;
    QTest::newRow("hex prefix") << QChar(u'$') << false;
    QTest::newRow("delete") << QChar(0x7F) << false;
    QTest::newRow("carriage return") << QChar(13) << false;
    QTest::newRow("superscript two") << QChar(0x00B2) << false;
    // QChar::isDigit() is true for this character and for the next row's, so the rule cannot rest
    // on it: only 0 to 9 count.
    QTest::newRow("full-width seven, a digit elsewhere") << QChar(0xFF17) << false;
    QTest::newRow("Arabic-Indic three, a digit elsewhere") << QChar(0x0663) << false;
}

void TestCycleField::rule()
{
    QFETCH(QChar, c);
    QTEST(cycleFieldTakes(c), "taken");
}

void TestCycleField::filter_data()
{
    // What reaches an empty field through the filter, with the rule as its key-press handler:
    // "key:T" one key press that brings the text T, "compose:T" an input method composing T,
    // "commit:T" an input method committing T.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("told"); // what the handler was asked about
    QTest::newRow("a digit") << QStringList{"key:7"} << "7" << "7";
    QTest::newRow("a full stop") << QStringList{"key:."} << "" << ".";
    QTest::newRow("a letter") << QStringList{"key:a"} << "" << "a";
    // When an event loses a character, those left over are put to the handler a second time: 1,
    // full stop and 2 are asked about first, then 1 and 2 again, which gives "1.212". An event
    // taken whole is asked about once, as "42" below.
    QTest::newRow("one key, several characters: the digits") << QStringList{"key:1.2"} << "12" << "1.212";
    QTest::newRow("one key, no digit") << QStringList{"key:^e"} << "" << "^e";
    QTest::newRow("a full-width digit") << QStringList{"key:\uFF17"} << "" << "\uFF17";
    QTest::newRow("committed digits") << QStringList{"commit:42"} << "42" << "42";
    QTest::newRow("committed letters") << QStringList{"commit:\u00E9\u00E2"} << "" << "\u00E9\u00E2";
    QTest::newRow("committed digit and dead caret") << QStringList{"commit:1^"} << "1" << "1^1";
    // The backspace passes the rule but is dropped from the committed text, so the 5 stays and 1
    // and 2 follow it. The handler hears 5, then 1, backspace and 2, then 1 and 2 again.
    QTest::newRow("committed text takes nothing back") << QStringList{"key:5", "commit:1\b2"} << "512"
                                                       << "51\b212";
    // The composed caret is never put to the handler; only the committed 3 is.
    QTest::newRow("nothing composed, then committed")
        << QStringList{"compose:^", "commit:3"} << "3" << "3";
}

void TestCycleField::filter()
{
    QFETCH(QStringList, events);
    QLineEdit field;
    QString told;
    // The handler gets the character by reference and refuses it by setting it to the null
    // character. It is noted before that, so refused characters appear in the record too.
    CycleFieldFilter::install(&field, [&told](QChar &key) {
        told += key;
        if (!cycleFieldTakes(key))
            key = QChar(0);
    });
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    for (const QString &event : events) {
        // With only a start given, section() returns everything after the first colon, so the text
        // may hold colons itself.
        const QString text = event.section(QLatin1Char(':'), 1);
        if (event.startsWith(QLatin1String("key:"))) {
            // Qt::Key_unknown stands for no editing key, so only the text can have an effect. The
            // press alone is enough, since a line edit enters text on the press.
            QTest::sendKeyEvent(QTest::Press, &field, Qt::Key_unknown, text, Qt::NoModifier);
        } else if (event.startsWith(QLatin1String("compose:"))) {
            QInputMethodEvent composing(text, {});
            QCoreApplication::sendEvent(&field, &composing);
            // The comparison is with an empty field, so in a row a compose step has to come before
            // the steps that enter text.
            QCOMPARE(field.text(), QString()); // composing shows nothing in the field
        } else {
            QInputMethodEvent committed;
            committed.setCommitString(text);
            QCoreApplication::sendEvent(&field, &committed);
        }
    }
    QTEST(field.text(), "text");
    QTEST(told, "told");
}

void TestCycleField::cycleField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("how"); // "typed" key by key, or the keys that paste it
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("error");
    QTest::newRow("5 s") << "5" << "typed" << 5000 << "";
    QTest::newRow("007") << "007" << "typed" << 7000 << "";
    // $FF is read as hexadecimal: 255 seconds, hence 255000 ms.
    QTest::newRow("pasted $FF") << "$FF" << "Shift+Insert" << 255000 << "";
    QTest::newRow("pasted $FF with Ctrl+V") << "$FF" << "Ctrl+V" << 255000 << "";
    // A negative number is accepted without an error, but the interval becomes 0, not -5000.
    QTest::newRow("pasted -5 stops") << "-5" << "Shift+Insert" << 0 << "";
    // Text that is no number leaves the interval at the 10000 ms that belong to the first "10",
    // and the message quotes the text, here an empty one.
    QTest::newRow("empty keeps the period") << "" << "typed" << 10000 << "'' ist kein gültiger Integerwert.";
    QTest::newRow("pasted abc keeps the period") << "abc" << "Shift+Insert" << 10000 << "'abc' ist kein gültiger Integerwert.";
    QTest::newRow("pasted abc with Ctrl+V keeps the period")
        << "abc" << "Ctrl+V" << 10000 << "'abc' ist kein gültiger Integerwert.";
    QTest::newRow("pasted <b> shown as typed, not as markup")
        << "<b>" << "Shift+Insert" << 10000 << "'<b>' ist kein gültiger Integerwert.";
}

void TestCycleField::cycleField()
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
    // Checked before the field is left, so that text lost on the way in is not mistaken for a
    // wrong conversion.
    QCOMPARE(f.form->edtLogCyle->text(), text);
    // Leaving the field is what converts its text and sets the timer. The focus moves on even when
    // the conversion fails.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != f.form->edtLogCyle);
    QTEST(f.form->tmrLogData->Interval(), "interval");
    if (error.isEmpty()) {
        // Pending events run first, so that a box due to open a moment later would be counted.
        QCoreApplication::processEvents();
        QCOMPARE(watcher.reports.size(), 0);
    } else {
        QTRY_COMPARE(watcher.texts(), QStringList{error});
        // As rich text, the <b> in the message would be read as a tag and not be seen.
        QCOMPARE(watcher.reports[0].format, Qt::PlainText);
    }
}

void TestCycleField::cycleFieldKeys()
{
    Fixture f({.active = true});
    QLineEdit *field = f.form->edtLogCyle;
    clickAndEmpty(field);
    QTest::keyClicks(field, QStringLiteral("a1.x2-"));
    QCOMPARE(field->text(), QStringLiteral("12")); // only digits reach the field
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QStringLiteral("1"));

    QGuiApplication::clipboard()->setText(QStringLiteral("$FF"));
    // Takes away the remaining "1", so that the paste goes into an empty field and "$FF" fits
    // whole.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier); // pasting is not typing
    QCOMPARE(field->text(), QStringLiteral("$FF"));
    QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
    clickAndEmpty(field);
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(field->text(), QStringLiteral("123")); // at most three characters
}

void TestCycleField::editingKeysInCycleField_data()
{
    QTest::addColumn<QStringList>("keys"); // after a click into the middle of "10"
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipboardAfter");
    QTest::newRow("Ctrl+A then 7 replaces all") << QStringList{"Ctrl+A", "7"} << "x" << "7" << "x";
    QTest::newRow("Ctrl+C copies") << QStringList{"Ctrl+A", "Ctrl+C"} << "x" << "10" << "10";
    QTest::newRow("Ctrl+X cuts") << QStringList{"Ctrl+A", "Ctrl+X"} << "x" << "" << "10";
    QTest::newRow("Ctrl+V pastes") << QStringList{"Ctrl+A", "Ctrl+V"} << "25" << "25" << "25";
    // End drops the selection that Ctrl+A left and puts the cursor last, so it takes two
    // Backspaces to remove "10" before the paste brings it back.
    QTest::newRow("Ctrl+C, emptied, Ctrl+V brings it back")
        << QStringList{"Ctrl+A", "Ctrl+C", "End", "Backspace", "Backspace", "Ctrl+V"} << "x" << "10" << "10";
    QTest::newRow("Ctrl+V keeps to three characters") << QStringList{"Ctrl+A", "Ctrl+V"} << "12345" << "123" << "12345";
    QTest::newRow("Ctrl+V takes a non-number as Shift+Insert does")
        << QStringList{"Ctrl+A", "Ctrl+V"} << "$FF" << "$FF" << "$FF";
    // Typing over the selection is undone in one step: a single Ctrl+Z removes the 7 and restores
    // both digits.
    QTest::newRow("Ctrl+Z undoes typing") << QStringList{"Ctrl+A", "7", "Ctrl+Z"} << "x" << "10" << "x";
    QTest::newRow("Ctrl+Z undoes a paste") << QStringList{"Ctrl+A", "Ctrl+V", "Ctrl+Z"} << "25" << "10" << "25";
    QTest::newRow("Ctrl+Shift+Z redoes") << QStringList{"Ctrl+A", "7", "Ctrl+Z", "Ctrl+Shift+Z"} << "x" << "7" << "x";
    QTest::newRow("Ctrl with a plain letter (macOS) is a shortcut too")
        << QStringList{"Ctrl+a", "Ctrl+v"} << "42" << "42" << "42";
    // The whole text is selected, so a 7 taken as typing would have replaced it; "10" shows that
    // the stroke did nothing at all.
    QTest::newRow("Ctrl with a digit types nothing") << QStringList{"Ctrl+A", "Ctrl+7"} << "x" << "10" << "x";
    QTest::newRow("AltGr letters are typed text: not digits") << QStringList{"Ctrl+A", "AltGr+@"} << "x" << "10" << "x";
    QTest::newRow("AltGr superscript two is not a digit") << QStringList{"Ctrl+A", "AltGr+²"} << "x" << "10" << "x";
    // Ctrl and Alt together mean typed text, not a shortcut, so this 5 passes the rule and
    // replaces the selected "10".
    QTest::newRow("a digit that comes with Ctrl+Alt is typed") << QStringList{"Ctrl+A", "AltGr+5"} << "x" << "5" << "x";
}

void TestCycleField::editingKeysInCycleField()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, clipboard);
    Fixture f({.active = true});
    QLineEdit *field = f.form->edtLogCyle;
    QTest::mouseClick(field, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), field);
    // A click leaves nothing selected, whereas Tab into the field selects all. The rows therefore
    // begin with their own Ctrl+A.
    QVERIFY(!field->hasSelectedText());
    QGuiApplication::clipboard()->setText(clipboard);
    for (const QString &key : keys)
        stroke(QApplication::focusWidget(), key);
    QTEST(field->text(), "text");
    QTEST(QGuiApplication::clipboard()->text(), "clipboardAfter");
}

void TestCycleField::inputMethodInCycleField_data()
{
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("text");
    // No digit is left of this commit, so the selected "10" must stay untouched. In the next row
    // the single digit 1 is enough to replace it.
    QTest::newRow("accented letters from dead keys") << QStringLiteral("éâ") << "10";
    QTest::newRow("a digit and a dead caret") << QStringLiteral("1^") << "1";
    QTest::newRow("digits only") << QStringLiteral("42") << "42";
    QTest::newRow("a full-width digit is not a digit here") << QStringLiteral("７") << "10";
}

void TestCycleField::inputMethodInCycleField()
{
    QFETCH(QString, commit);
    PanelFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    tabTo(f.form->edtLogCyle); // "10" selected
    // A plain QLineEdit removes its selection as soon as composing text arrives. Here "10" has to
    // outlast the composed caret, or the rows that commit no digit would end with an empty field.
    QInputMethodEvent preedit(QStringLiteral("^"), {});
    QCoreApplication::sendEvent(QApplication::focusWidget(), &preedit);
    QInputMethodEvent committed;
    committed.setCommitString(commit);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &committed);
    QTEST(f.form->edtLogCyle->text(), "text");
}

void TestCycleField::leaveCycleField_data()
{
    QTest::addColumn<QString>("typed");  // after Tab into the field, which selects "10"
    QTest::addColumn<QString>("leave");  // Tab, Backtab or the widget clicked
    QTest::addColumn<QString>("focus");  // who has the focus then
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("selected"); // still selected, and painted so
    QTest::newRow("2 then Tab") << "2" << "Tab" << "chkbxSaveLog" << 2000 << "";
    QTest::newRow("2 then Shift+Tab") << "2" << "Backtab" << "chkbxLogdata" << 2000 << "";
    QTest::newRow("2 then a click on Output") << "2" << "edtOutput" << "edtOutput" << 2000 << "";
    // The strokes are 2, 5 and Shift+Left, which selects the 5 alone. The cycle is still read from
    // the whole text, 25, and the selection outlasts the leaving.
    QTest::newRow("25, Shift+Left, then Tab") << "25<" << "Tab" << "chkbxSaveLog" << 25000 << "5";
    QTest::newRow("25, Shift+Left, then a click") << "25<" << "edtLogfilename" << "edtLogfilename" << 25000 << "5";
    // Nothing is typed, so the "10" that Tab selected stays selected and the interval stays as it
    // was.
    QTest::newRow("untouched then Tab") << "" << "Tab" << "chkbxSaveLog" << 10000 << "10";
    QTest::newRow("untouched then a click") << "" << "edtOutput" << "edtOutput" << 10000 << "10";
}

void TestCycleField::leaveCycleField()
{
    QFETCH(QString, typed);
    QFETCH(QString, leave);
    QFETCH(QString, selected);
    PanelFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    QLineEdit *field = f.form->edtLogCyle;
    tabTo(field);
    QCOMPARE(field->selectedText(), QStringLiteral("10"));
    // A "<" in the row stands for Shift+Left; every other character is typed as it is.
    for (QChar c : typed) {
        if (c == QLatin1Char('<'))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ShiftModifier);
        else
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    // A value other than Tab and Backtab is the object name of the widget to click.
    if (leave == QLatin1String("Tab"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    else if (leave == QLatin1String("Backtab"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    else
        QTest::mouseClick(f.form->findChild<QWidget *>(leave), Qt::LeftButton);

    QTEST(focusName(), "focus");
    QTEST(f.form->tmrLogData->Interval(), "interval");
    QCOMPARE(field->selectedText(), selected);
    // The selection is painted although the field has no focus.
    const QImage painted = field->grab().toImage();
    // rgb() gives an opaque colour, so the loop below forces each pixel's alpha to 0xFF before
    // comparing; otherwise equal colours could differ in alpha alone.
    const QRgb highlight = field->palette().color(QPalette::Highlight).rgb();
    int highlighted = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            highlighted += (painted.pixel(x, y) | 0xFF000000) == highlight;
    // With no selection, not one pixel may have the highlight colour. With one, the count depends
    // on the font and on how much the glyphs cover, so only a lower bound is asked for.
    if (selected.isEmpty())
        QCOMPARE(highlighted, 0);
    else
        QVERIFY2(highlighted > 50, qPrintable(QString::number(highlighted)));
}

void TestCycleField::tabLeavesCycleField()
{
    PanelFixture f({.active = true});
    TQuarvel &form = *f.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::mouseClick(form.edtLogCyle, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form.edtLogCyle);
    // The click may put the cursor anywhere in "10". From the end, the two Backspaces are sure to
    // remove both digits.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // not typed: it moves on
    QCOMPARE(QApplication::focusWidget(), form.chkbxSaveLog);
    QCOMPARE(form.edtLogCyle->text(), QStringLiteral("5"));
    QCOMPARE(form.tmrLogData->Interval(), 5000);
    // Key_Backtab moves the focus backwards by itself, with no Shift given. Coming back to the
    // field shows that neither direction of Tab is caught by it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form.edtLogCyle);
}

QUARVEL_TEST_MAIN(TestCycleField)
#include "tst_cyclefield.moc"
