// The window's controls as the panel makes them: captions that size to their text and name
// their control, the check box that reports a mouse release, the field that keeps its
// selection, and the handler called when the focus leaves a control.

#include "ErrorBoxWatcher.h"
#include "main/Controls.h"
#include "main/status/ErrorReport.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <stdexcept>

// Checks the panel's control helpers on bare windows and fields, without the panel itself. Each
// test builds its widgets anew for every row of its data function, acts on them as a user or Qt
// would, and reads the state they are left in. The tests with a mouse or keyboard first wait until
// their window is exposed or active, because clicks and focus depend on it. The test for leaving a
// control sends the focus event directly and needs no window.
class TestControls : public QObject
{
    Q_OBJECT

private slots:
    void captionSizesToText_data();
    void captionSizesToText();
    void checkBoxReportsRelease_data();
    void checkBoxReportsRelease();
    void fieldKeepsSelection_data();
    void fieldKeepsSelection();
    void exitOnLeaving_data();
    void exitOnLeaving();
};

void TestControls::captionSizesToText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("short text: the width given") << "sec" << 200;
    QTest::newRow("longer than the width given: its text's") << "3 Ready for operation" << 20;
}

void TestControls::captionSizesToText()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QWidget window;
    auto *control = new QLineEdit(&window);
    QLabel *caption = label(&window, "caption", text, 24, 118, width, 24, arial(20, true));
    captionFor(caption, control);
    QCOMPARE(caption->objectName(), QStringLiteral("caption"));
    QCOMPARE(caption->pos(), QPoint(24, 118));
    QCOMPARE(caption->height(), 24);
    // The given width is a minimum: 200 is kept for "sec", while 20 gives way to the size hint of
    // the long text.
    QCOMPARE(caption->width(), std::max(width, caption->sizeHint().width()));
    // Its whole text shows in its font.
    QVERIFY(caption->width() >= caption->fontMetrics().horizontalAdvance(text));
    QCOMPARE(caption->font().pixelSize(), 20);
    QVERIFY(caption->font().bold());
    // A screen reader names the control by its caption.
    QCOMPARE(caption->buddy(), control);
    QCOMPARE(control->accessibleName(), text);
}

void TestControls::checkBoxReportsRelease_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("tickedWhenTold");
    QTest::addColumn<bool>("fails"); // the handler throws
    QTest::newRow("left button: told after the tick") << int(Qt::LeftButton) << true << false;
    QTest::newRow("right button: told, no tick") << int(Qt::RightButton) << false << false;
    QTest::newRow("middle button: told, no tick") << int(Qt::MiddleButton) << false << false;
    QTest::newRow("a failing handler is reported") << int(Qt::LeftButton) << true << true;
}

void TestControls::checkBoxReportsRelease()
{
    QFETCH(int, button);
    QFETCH(bool, fails);
    ErrorBoxWatcher watcher;
    QWidget window;
    auto *box = place(new TCheckBox(&window), 10, 10, 20, 24);
    QList<bool> told;
    box->OnMouseUp = [&] {
        // Noted at the moment of the call, so the row shows whether the box had already toggled.
        // It comes before the throw, so the failing row has its entry too.
        told << box->isChecked();
        if (fails)
            throw std::runtime_error("no file");
    };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(box, Qt::MouseButton(button), {}, QPoint(8, 12));
    QFETCH(bool, tickedWhenTold);
    QCOMPARE(told, QList<bool>{tickedWhenTold});
    // The exception ends in an error box, not in the click: "no file" is shown there with a full
    // stop added. The box may open later, hence the retrying comparison.
    if (fails)
        QTRY_COMPARE(watcher.texts(), QStringList{QStringLiteral("no file.")});
}

void TestControls::fieldKeepsSelection_data()
{
    QTest::addColumn<bool>("hideSelection");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length"); // negative: the cursor at the selection's start
    QTest::addColumn<QString>("selected"); // once the focus has left
    QTest::addColumn<int>("cursor");
    QTest::newRow("kept, cursor at its end") << false << 1 << 3 << "234" << 4;
    // A length of -3 selects backwards from 4 to 1: the characters at 1, 2 and 3, which are "234",
    // with the cursor left at 1.
    QTest::newRow("kept, cursor at its start") << false << 4 << -3 << "234" << 1;
    QTest::newRow("kept, all of it") << false << 0 << 5 << "12345" << 5;
    QTest::newRow("nothing selected stays so") << false << 2 << 0 << "" << 2;
    QTest::newRow("hidden: dropped as in any field") << true << 1 << 3 << "" << 4;
}

void TestControls::fieldKeepsSelection()
{
    QFETCH(bool, hideSelection);
    QFETCH(int, start);
    QFETCH(int, length);
    QWidget window;
    auto *field = place(new TEdit(QStringLiteral("12345"), &window), 10, 10, 90, 30);
    field->HideSelection = hideSelection;
    auto *other = place(new QLineEdit(&window), 10, 50, 90, 30);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The click has to come before the selection is set, since a click places the cursor and drops
    // what was selected.
    QTest::mouseClick(field, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), field);
    if (length == 0)
        field->setCursorPosition(start);
    else
        field->setSelection(start, length);

    // A plain QLineEdit drops its selection when Tab takes the focus away, so what is still
    // selected afterwards is the field's own doing.
    QTest::keyClick(field, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), other);
    QTEST(field->selectedText(), "selected");
    QTEST(field->cursorPosition(), "cursor");
}

void TestControls::exitOnLeaving_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("calls");
    QTest::newRow("Tab") << int(Qt::TabFocusReason) << 1;
    QTest::newRow("Shift+Tab") << int(Qt::BacktabFocusReason) << 1;
    QTest::newRow("a click elsewhere") << int(Qt::MouseFocusReason) << 1;
    QTest::newRow("a shortcut") << int(Qt::ShortcutFocusReason) << 1;
    QTest::newRow("moved by the program") << int(Qt::OtherFocusReason) << 1;
    // With this reason and the next, the focus usually returns to the same control, so the handler
    // must stay quiet.
    QTest::newRow("the window no longer active: not left") << int(Qt::ActiveWindowFocusReason) << 0;
    QTest::newRow("a popup opening: not left") << int(Qt::PopupFocusReason) << 0;
}

void TestControls::exitOnLeaving()
{
    QFETCH(int, reason);
    QLineEdit field;
    int calls = 0;
    // The field is never shown and never has the focus. Only the reason in the event can decide
    // whether the handler runs.
    onExit(&field, [&calls] { ++calls; });
    QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
    // sendEvent() delivers before it returns, so the event can live on the stack and the count is
    // final on the next line.
    QCoreApplication::sendEvent(&field, &out);
    QTEST(calls, "calls");
}

QUARVEL_TEST_MAIN(TestControls)
#include "tst_controls.moc"
