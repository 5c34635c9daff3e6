/*
 * Drives the main window with mouse and key events and checks what an operator sees and what
 * reaches the serial line. Each test builds its own PanelFixture, which holds the window (f.form),
 * the tree its port names stand in (f.tree) and a pseudo-terminal (f.pty) whose other end reads
 * what was sent and writes answers. Sending is what opens the port, so a test that wants to
 * receive presses Send first. A slot ending in _data fills a table, and QTest runs the slot it is
 * named after once per row. Changes that arrive through the event loop are awaited with the QTRY
 * macros instead of being compared at once.
 */
#include "Contrast.h"
#include "DialogDriver.h"
#include "ErrorBoxWatcher.h"
#include "FileModesBindRoot.h"
#include "main/lamps/LampStrip.h"
#include "main/lamps/TShape.h"
#include "main/Main.h"
#include "main/status/ErrorReport.h"
#include "main/status/LinkNotice.h"
#include "main/TComComboBox.h"
#include "main/TTimer.h"
#include "OpenCounter.h"
#include "PanelFixture.h"
#include "PtyPair.h"
#include "serial/TComPort.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include <sys/socket.h>
#include <sys/un.h>

namespace {

// Application palette of a dark desktop colour scheme, for the test's lifetime.
struct DarkDesktop
{
    // A member initialiser runs before the constructor body, so this still catches the palette
    // from before the change.
    QPalette before = QApplication::palette();
    DarkDesktop()
    {
        // The two colours are the button's and the window's; QPalette derives the other roles from
        // them, light text included.
        QPalette dark(QColor(0x31, 0x36, 0x3B), QColor(0x2A, 0x2E, 0x32)); // light text on dark
        dark.setColor(QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9));
        QApplication::setPalette(dark);
    }
    // The palette belongs to the application, which all tests share. Without this the dark colours
    // would leak into the tests that follow.
    ~DarkDesktop() { QApplication::setPalette(before); }
};

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void controls_data();
    void controls();
    void startState();
    void tabOrder();
    void tabWalk_data();
    void tabWalk();
    void firstContact();
    void enterPressesButton_data();
    void enterPressesButton();
    void darkDesktopCaptionsReadable_data();
    void darkDesktopCaptionsReadable();
    void minimumSize_data();
    void minimumSize();
    void resizeGrowsOnlyReceiveArea();
    void sendButtonAndEnter_data();
    void sendButtonAndEnter();
    void commandHistoryInOutput();
    void clearInputKeepsPartialRecord();
    void failedOpenReported_data();
    void failedOpenReported();
};

void TestWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("pixelSize"); // 0: not checked
    QTest::addColumn<bool>("bold");

    // The object name doubles as the row's name, so a failing row names the control at once.
    const auto row = [](const char *name, const char *cls, const char *text, QRect r, int px, bool bold) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls) << QString::fromUtf8(text) << r
                            << px << bold;
    };
    row("lblInterface", "QLabel", "Interface", {24, 29, 83, 24}, 20, true);
    // The text is empty because controls() runs on a tree without ports, so there is nothing to
    // preselect.
    row("ActComPort1", "TComComboBox", "", {161, 33, 145, 32}, 20, false);
    row("ImgQuarvel", "QLabel", "", {747, 25, 217, 108}, 0, false);
    row("lblOutput", "QLabel", "Output", {24, 77, 66, 24}, 20, true);
    row("edtOutput", "QLineEdit", "", {161, 71, 217, 30}, 19, false);
    row("btnSend", "QPushButton", "Send", {400, 75, 90, 31}, 16, false);
    row("lblGetLogdata", "QLabel", "Get Logdata", {24, 118, 117, 24}, 20, true);
    row("chkbxLogdata", "QCheckBox", "", {161, 119, 20, 24}, 20, false);
    row("lblLogCycle", "QLabel", "Log Cycle", {289, 118, 94, 24}, 20, true);
    row("edtLogCyle", "QLineEdit", "10", {400, 112, 90, 30}, 19, false);
    row("lblLogCycleUnit", "QLabel", "sec", {505, 118, 33, 24}, 20, true);
    row("Label1", "QLabel", "Save Logdata", {24, 156, 129, 24}, 20, true);
    row("chkbxSaveLog", "QCheckBox", "", {161, 157, 20, 24}, 20, false);
    row("btnFile", "QToolButton", "", {928, 175, 45, 45}, 0, false);
    row("edtLogfilename", "QLineEdit", "", {161, 186, 744, 30}, 19, false);
    row("lblFile", "QLabel", "File", {24, 192, 129, 24}, 20, true);
    row("lblInput", "QLabel", "Input", {24, 232, 48, 24}, 20, true);
    row("mmInput", "QPlainTextEdit", "", {161, 232, 812, 207}, 16, true);
    row("btnDeleteInput", "QPushButton", "Clear Input", {24, 271, 113, 31}, 16, false);
    row("led1", "TShape", "", {87, 468, 25, 20}, 0, false);
    row("lblLed1", "QLabel", "1 Alarm", {161, 465, 67, 23}, 20, false);
    row("led2", "TShape", "", {87, 504, 25, 20}, 0, false);
    row("lblLed2", "QLabel", "2 Shaker in motion", {161, 501, 163, 23}, 20, false);
    row("led3", "TShape", "", {87, 541, 25, 20}, 0, false);
    row("lblLed3", "QLabel", "3 Ready for operation", {161, 538, 192, 23}, 20, false);
    row("led4", "TShape", "", {87, 578, 25, 20}, 0, false);
    // The caption beside led4 bears the name lblLed5. The lookup goes by object name, so this has
    // to match the window and not the row of lamps.
    row("lblLed5", "QLabel", "4 Program active", {161, 575, 150, 23}, 20, false);
    // Ends at 620 + 19 = 639, the height of the window at its design size.
    row("StatusBar1", "QStatusBar", "", {0, 620, 998, 19}, 0, false);
}

// Gives the text of whichever kind of control it is handed; the button cast covers push buttons,
// tool buttons and check boxes alike. Other widgets give a null string, which QString compares as
// equal to the empty text in the table.
static QString textOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    return QString();
}

void TestWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(int, pixelSize);
    PanelFixture f({.ownCom1 = false}); // a port tree without ports
    TQuarvel &form = *f.form;
    // The layout is only settled once the window is on screen; positions read earlier could be
    // provisional.
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The lookup gives null for an unknown name, so the check that follows has to come before the
    // first use of w.
    auto *w = form.findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QTEST(QString::fromLatin1(w->metaObject()->className()), "className");
    QTEST(textOf(w), "text");
    // lblFile and ImgQuarvel are labels too, but their size is fixed, so they go with the controls
    // that must match the table exactly.
    if (qobject_cast<QLabel *>(w) && name != QLatin1String("lblFile") && name != QLatin1String("ImgQuarvel")) {
        // Captions size to their text: the place is fixed, the width is the least they take.
        QCOMPARE(w->pos(), geometry.topLeft());
        QCOMPARE(w->height(), geometry.height());
        QVERIFY(w->width() >= geometry.width());
    } else {
        QCOMPARE(w->geometry(), geometry);
    }
    // A 0 skips the weight as well as the size, so the bold column means nothing in those rows.
    if (pixelSize) {
        QCOMPARE(w->font().pixelSize(), pixelSize);
        QTEST(w->font().bold(), "bold");
    }
}

void TestWindow::startState()
{
    PanelFixture f({.ownCom1 = false}); // a port tree without ports
    TQuarvel &form = *f.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.windowTitle(), QStringLiteral("Quarvel-Control"));
    QCOMPARE(form.size(), QSize(998, 639));
    QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(!form.windowIcon().isNull());
    QCOMPARE(form.mmInput->toPlainText(), QString()); // the "Memo1" placeholder is gone
    // White is the state of a lamp before a record has come in.
    for (TShape *lamp : {form.led1, form.led2, form.led3, form.led4})
        QCOMPARE(lamp->brushColor(), QColor(0xFF, 0xFF, 0xFF));
    QVERIFY(!form.chkbxLogdata->isChecked());
    QVERIFY(!form.chkbxSaveLog->isChecked());
    QCOMPARE(form.edtLogCyle->text(), QStringLiteral("10"));
    // Three characters limit the cycle to 999 seconds.
    QCOMPARE(form.edtLogCyle->maxLength(), 3);
    QCOMPARE(form.edtLogCyle->alignment(), Qt::AlignCenter);
    QVERIFY(form.edtOutput->text().isEmpty());
    QVERIFY(form.edtLogfilename->text().isEmpty());
    QVERIFY(!form.ComPort1->Connected());
    QCOMPARE(form.ComPort1->Port(), QStringLiteral("com1"));
    QCOMPARE(form.ActComPort1->Text(), QString()); // no ports in this tree
    // The 10 in the Log Cycle field is in seconds, the timer's interval in milliseconds: 10 * 1000
    // = 10000.
    QCOMPARE(form.tmrLogData->Interval(), 10000);
    // The timer runs from the start although Get Logdata is not ticked, so its ticks alone must
    // not send anything.
    QVERIFY(form.tmrLogData->isActive());
    QCOMPARE(form.lblFile->property("tag").toInt(), 20);
    QCOMPARE(form.mmInput->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(form.mmInput->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(form.mmInput->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!form.mmInput->isReadOnly());
    QCOMPARE(form.ActComPort1->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(form.btnFile->iconSize(), QSize(40, 40));
    QCOMPARE(form.lblLinkState->text(), QStringLiteral("com1 · closed"));
}

void TestWindow::tabOrder()
{
    PanelFixture f({.ownCom1 = false});
    TQuarvel &form = *f.form;
    // The receive area comes first in the chain, although the window opens with the focus in
    // edtOutput.
    const QList<QWidget *> expected{form.mmInput, form.ActComPort1, form.edtOutput, form.btnSend,
                                    form.btnDeleteInput, form.chkbxLogdata, form.edtLogCyle, form.chkbxSaveLog,
                                    form.edtLogfilename, form.btnFile};
    // Compares neighbours, nine pairs for ten controls. The step from the last control back to the
    // first is left to tabWalk().
    for (qsizetype i = 0; i + 1 < expected.size(); ++i) {
        QWidget *next = expected[i]->nextInFocusChain();
        // The focus chain holds every widget, labels and frames included; those that take no focus
        // are skipped, as the Tab key skips them.
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, expected[i + 1]);
    }
}

void TestWindow::tabWalk_data()
{
    QTest::addColumn<QString>("keys"); // T: Tab, B: Shift+Tab
    QTest::addColumn<QStringList>("stops");
    // Starts with the stop after mmInput, where the walk begins, and ends on mmInput itself, so
    // ten keys make a full round.
    const QStringList forwards{"ActComPort1", "edtOutput",      "btnSend", "btnDeleteInput", "chkbxLogdata",
                               "edtLogCyle",  "chkbxSaveLog", "edtLogfilename", "btnFile",   "mmInput"};
    QStringList backwards{"btnFile",      "edtLogfilename", "chkbxSaveLog", "edtLogCyle", "chkbxLogdata",
                          "btnDeleteInput", "btnSend",      "edtOutput",    "ActComPort1", "mmInput"};
    QTest::newRow("Tab round the window") << QString(10, QLatin1Char('T')) << forwards;
    QTest::newRow("Shift+Tab round the window") << QString(10, QLatin1Char('B')) << backwards;
    // Nine stops bring the walk to btnFile. The way back leaves out btnFile, where it already is,
    // and has the nine others: 18 keys and 18 stops.
    QStringList there = forwards.mid(0, 9);
    QStringList back = backwards.mid(1);
    QTest::newRow("Tab to the end and Shift+Tab back") << QString(9, QLatin1Char('T')) + QString(9, QLatin1Char('B'))
                                                        << there + back;
}

void TestWindow::tabWalk()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, stops);
    PanelFixture f;
    // Key events go to the focus widget, and the application has one only while a window is
    // active.
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    QCOMPARE(focusName(), QStringLiteral("edtOutput")); // where the window opens
    // The walk starts at the first stop, the receive area, clicked into.
    QTest::mouseClick(f.form->mmInput->viewport(), Qt::LeftButton);
    QCOMPARE(focusName(), QStringLiteral("mmInput"));
    QStringList seen;
    for (QChar key : keys) {
        // A stop that types (the fields) gets a digit first: a filter must still let Tab out.
        if (qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_5);
        // Qt reports Shift+Tab as a key of its own, Key_Backtab with the Shift modifier, and not
        // as Key_Tab.
        if (key == QLatin1Char('T'))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        // Noted after every key, so a stop that is skipped or visited twice shows up in the list
        // at its place.
        seen << focusName();
    }
    QCOMPARE(seen, stops);
}

// What a newcomer finds: the folder button says what it does, a check box's caption ticks it,
// and a status-bar half without text leaves its room to the other.
void TestWindow::firstContact()
{
    PanelFixture f;
    TQuarvel &form = *f.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.btnFile->toolTip(), QStringLiteral("Choose log file"));

    QTest::mouseClick(form.lblGetLogdata, Qt::LeftButton);
    QVERIFY(form.chkbxLogdata->isChecked());
    QCOMPARE(QApplication::focusWidget(), form.chkbxLogdata); // as a click on the box
    QTest::mouseClick(form.lblGetLogdata, Qt::LeftButton);
    QVERIFY(!form.chkbxLogdata->isChecked());
    // Pressed on the caption, let go elsewhere: nothing, as on the box.
    QTest::mousePress(form.lblGetLogdata, Qt::LeftButton);
    // The point lies outside the label, up and to the left, although the event still goes to the
    // label that got the press.
    QTest::mouseRelease(form.lblGetLogdata, Qt::LeftButton, {}, QPoint(-20, -20));
    QVERIFY(!form.chkbxLogdata->isChecked());
    // "Save Logdata" by its caption, with a name in File: ticked, no dialog.
    form.edtLogfilename->setText(f.file(QStringLiteral("data")));
    QTest::mouseClick(form.Label1, Qt::LeftButton);
    QVERIFY(form.chkbxSaveLog->isChecked());

    // The log's half says nothing while all is well: the link's half has the whole bar.
    QTest::mouseClick(form.Label1, Qt::LeftButton);
    QVERIFY(!form.chkbxSaveLog->isChecked());
    // The text and the layout of the bar follow the click with a delay, so they are waited for.
    QTRY_COMPARE(form.lblLogState->text(), QString());
    QVERIFY(!form.lblLogState->isVisible());
    QTRY_VERIFY(form.lblLinkState->width() > form.StatusBar1->width() * 3 / 4);
    // With something to say, each has half.
    QTest::mouseClick(form.Label1, Qt::LeftButton);
    QVERIFY(form.chkbxSaveLog->isChecked());
    // Whether the log has something to say at this moment is not fixed by the test, so the halves
    // are compared only if there is text. Eight pixels of difference are allowed.
    if (!form.lblLogState->text().isEmpty()) {
        QTRY_VERIFY(form.lblLogState->isVisible());
        QTRY_VERIFY(std::abs(form.lblLinkState->width() - form.lblLogState->width()) <= 8);
    }
}

void TestWindow::enterPressesButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    // Two rows for each button, because Qt tells the main Return key from the keypad's Enter and a
    // handler may catch just one of them.
    for (const char *button : {"btnSend", "btnDeleteInput", "btnFile"}) {
        QTest::addRow("%s, Return", button) << QString::fromLatin1(button) << int(Qt::Key_Return);
        QTest::addRow("%s, keypad Enter", button) << QString::fromLatin1(button) << int(Qt::Key_Enter);
    }
}

void TestWindow::enterPressesButton()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    PanelFixture f;
    DialogDriver dialogs; // cancels the file dialog
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    // The command and the old line are there so that every button has something to act on. Each
    // row then checks all three effects, so a button that also did another one's job would fail.
    f.form->edtOutput->setText(QStringLiteral("START"));
    f.form->mmInput->setPlainText(QStringLiteral("old line"));
    tabTo(f.form->findChild<QWidget *>(button));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // START and the line end make 7 bytes. Where nothing may be sent, the wait is a short 50
    // instead of 5000, as those rows always use it up.
    QCOMPARE(f.pty.read(7, button == QLatin1String("btnSend") ? 5000 : 50),
             button == QLatin1String("btnSend") ? QByteArray("START\r\n") : QByteArray());
    QCOMPARE(f.form->mmInput->toPlainText().isEmpty(), button == QLatin1String("btnDeleteInput"));
    QCOMPARE(dialogs.seen.size(), button == QLatin1String("btnFile") ? 1 : 0);
    // The press moves nothing: the button is still the window's focus (once the dialog is gone
    // the window is active again; a test display may not say so).
    QCOMPARE(f.form->focusWidget(), f.form->findChild<QWidget *>(button));
}

void TestWindow::darkDesktopCaptionsReadable_data()
{
    QTest::addColumn<QString>("name");
    // Captions, fields, buttons and both halves of the status bar: whatever shows text has to
    // bring its own colours and not the desktop's.
    for (const char *name : {"lblInterface", "ActComPort1", "lblOutput", "edtOutput", "btnSend", "lblGetLogdata",
                             "lblLogCycle", "edtLogCyle", "lblLogCycleUnit", "Label1", "lblFile", "edtLogfilename",
                             "lblInput", "mmInput", "btnDeleteInput", "lblLed1", "lblLed2", "lblLed3", "lblLed5",
                             "lblLinkState", "lblLogState"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestWindow::darkDesktopCaptionsReadable()
{
    QFETCH(QString, name);
    // Has to come before the fixture: the window is then built under the dark palette and is
    // destroyed before the old one is put back.
    DarkDesktop desktop;
    PanelFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    // The fields need text of their own, or there would be nothing but background to measure in
    // them.
    f.form->edtOutput->setText(QStringLiteral("GetLog"));
    f.form->edtLogfilename->setText(QStringLiteral("data"));
    f.form->mmInput->setPlainText(QStringLiteral("LOG;1;0;"));
    // Ticked with a name in File: no dialog, and the right side warns that no file is chosen.
    QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));

    auto *w = f.form->findChild<QWidget *>(name);
    QVERIFY(w);
    QTRY_VERIFY(w->width() > 0); // the status bar lays its parts out on its own time
    // Where it is painted in the window, inside any frame it has.
    QRect area(w->mapTo(f.form.get(), QPoint(0, 0)), w->size());
    // Fields and buttons have a frame; cutting 4 pixels off each side keeps its colour from being
    // taken for the text's.
    if (!qobject_cast<QLabel *>(w))
        area.adjust(4, 4, -4, -4);
    const Contrast::Colours painted(f.form->grab(area).toImage());
    // The background covers more pixels than the letters do. Smoothed letter edges are blends of
    // both colours, so the text is judged by the colour that stands out most and not by an
    // average.
    const QRgb background = painted.mostCommon();
    const QRgb text = painted.strongestAgainst(background);
    const QString colours = QStringLiteral("text %1 on %2").arg(QColor(text).name(), QColor(background).name());
    QVERIFY2(Contrast::luminance(background) > 0.7, qPrintable(colours)); // light, as the window is defined
    // 4.5 to 1 is the least contrast that WCAG asks of normal-size text at level AA.
    QVERIFY2(Contrast::ratio(text, background) >= 4.5, qPrintable(colours));
}

void TestWindow::minimumSize_data()
{
    QTest::addColumn<QSize>("asked");
    QTest::newRow("600x400") << QSize(600, 400);
    QTest::newRow("300x200") << QSize(300, 200);
    // Only the height is below the design size, so the two directions are tested apart from each
    // other.
    QTest::newRow("only lower") << QSize(998, 450);
    QTest::newRow("the design size") << QSize(998, 639);
}

// However small the window is made, the form with the controls keeps its least size (smaller,
// it scrolls inside the window), where every control is whole and none covers another.
void TestWindow::minimumSize()
{
    QFETCH(QSize, asked);
    PanelFixture f({.ownCom1 = false}); // a port tree without ports
    TQuarvel &form = *f.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.resize(asked);
    QCoreApplication::processEvents();
    // expandedTo() takes the larger value for width and height separately, so a request below the
    // window's minimum is expected to stop there in that direction only.
    QCOMPARE(form.size(), asked.expandedTo(form.minimumSize()));
    // The bar sits outside the scrolled part: it keeps its 19 pixels at the bottom edge whatever
    // the window's size.
    QCOMPARE(form.StatusBar1->geometry(), QRect(0, form.height() - 19, form.width(), 19));

    // The form that holds the controls; it is what scrolls inside the window.
    QWidget *controlsArea = form.mmInput->parentWidget();
    QVERIFY(controlsArea->width() >= TQuarvel::DesignSize.width());
    const QRect inside = controlsArea->rect();
    // Direct children only: parts nested in a control, such as the viewport of the receive area,
    // lie within it by nature and would count as overlaps.
    const QList<QWidget *> controls = controlsArea->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : controls) {
        // Hidden controls may keep any geometry, so they neither have to fit nor count as covering
        // another.
        if (!w->isVisible())
            continue;
        QVERIFY2(inside.contains(w->geometry()), qPrintable(w->objectName()));
        // Controls whose edges merely touch pass, since neighbouring rectangles share no pixel.
        for (QWidget *other : controls)
            if (other != w && other->isVisible())
                QVERIFY2(!w->geometry().intersects(other->geometry()),
                         qPrintable(w->objectName() + QLatin1String(" overlaps ") + other->objectName()));
    }
    // The receive area keeps a few lines.
    QVERIFY(form.mmInput->viewport()->height() >= 3 * form.mmInput->fontMetrics().lineSpacing());
    // What the window cannot show it scrolls to: every control is in reach.
    auto *scroll = form.findChild<QScrollArea *>();
    QVERIFY(scroll);
    const QSize shown = scroll->viewport()->size();
    // A scroll range is what does not fit: an area 998 wide in a viewport of 600 needs 398. Where
    // all of it fits the difference is zero or less, and the range is 0.
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), std::max(0, controlsArea->width() - shown.width()));
    QCOMPARE(scroll->verticalScrollBar()->maximum(), std::max(0, controlsArea->height() - shown.height()));
    // From the design size upwards all controls fit, and a scroll bar would only take room from
    // them.
    if (asked.width() >= TQuarvel::DesignSize.width() && asked.height() >= TQuarvel::DesignSize.height())
        QVERIFY(!scroll->horizontalScrollBar()->isVisible() && !scroll->verticalScrollBar()->isVisible());
}

void TestWindow::resizeGrowsOnlyReceiveArea()
{
    PanelFixture f({.ownCom1 = false}); // a port tree without ports
    TQuarvel &form = *f.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QHash<QWidget *, QRect> before;
    // Taken before the resize, so each control is compared with its own former place and not with
    // the table in controls_data().
    for (QWidget *w : form.mmInput->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        before.insert(w, w->geometry());
    // The status bar is no child of the controls' form, so the loop does not find it.
    before.insert(form.StatusBar1, form.StatusBar1->geometry());
    // The controls' form fills the window above the status bar, at the window's own origin.
    QCOMPARE(form.mmInput->parentWidget()->mapTo(&form, QPoint()), QPoint());

    // The design size of 998 by 639 plus 200 and 100, the two numbers that the expected rectangles
    // are shifted and widened by.
    form.resize(1198, 739);
    QTRY_COMPARE(form.size(), QSize(1198, 739));

    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QWidget *w = it.key();
        const QRect was = it.value();
        if (w == form.mmInput)
            QCOMPARE(w->geometry(), was.adjusted(0, 0, 200, 100));
        else if (w == form.StatusBar1)
            QCOMPARE(w->geometry(), QRect(0, 720, 1198, 19));
        else if (w == form.lampStrips) // the lamps' last hour: with the lamps, as wide as the window allows
            QCOMPARE(w->geometry(), was.translated(0, 100).adjusted(0, 0, 200, 0));
        else if (w->y() >= 460 && w->y() < 620 + 100) // lamps and their captions
            QCOMPARE(w->geometry(), was.translated(0, 100));
        else
            QCOMPARE(w->geometry(), was);
    }
}

void TestWindow::sendButtonAndEnter_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("sent");
    // An empty field is no reason to send nothing: the line end goes out alone.
    QTest::newRow("Send with empty field") << "button" << QString() << QByteArray("\r\n");
    QTest::newRow("Send GetLog") << "button" << QStringLiteral("GetLog") << QByteArray("GetLog\r\n");
    QTest::newRow("Enter sends once") << "enter" << QStringLiteral("START") << QByteArray("START\r\n");
    // The same command twice in a row must go out twice, although the history recalls such a
    // repeat only once.
    QTest::newRow("Enter twice sends twice") << "enter2" << QStringLiteral("STOP")
                                             << QByteArray("STOP\r\nSTOP\r\n");
    QTest::newRow("keypad Enter") << "keypad" << QStringLiteral("X") << QByteArray("X\r\n");
}

void TestWindow::sendButtonAndEnter()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QByteArray, sent);
    PanelFixture f({.active = true});
    TQuarvel &form = *f.form;
    PtyPair &pty = f.pty;
    // Built before the first send, so that it sees the port being opened.
    const OpenCounter opens(*form.ComPort1);

    if (how == QLatin1String("button")) {
        form.edtOutput->setText(text); // typing is not what this row is about
        QTest::mouseClick(form.btnSend, Qt::LeftButton);
    } else {
        clickAndEmpty(form.edtOutput);
        QTest::keyClicks(QApplication::focusWidget(), text);
        // One key press for each expected line: only the enter2 row presses twice, all on the same
        // open port.
        const int times = how == QLatin1String("enter2") ? 2 : 1;
        for (int i = 0; i < times; ++i)
            QTest::keyClick(QApplication::focusWidget(), how == QLatin1String("keypad") ? Qt::Key_Enter : Qt::Key_Return,
                            how == QLatin1String("keypad") ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QCOMPARE(pty.read(sent.size()), sent);
    // Nothing may follow the expected bytes; a key press that sent the command twice would show
    // here.
    QCOMPARE(pty.read(1, 50), QByteArray());
    QCOMPARE(form.edtOutput->text(), text); // the field keeps the command for the next send
    QVERIFY(form.ComPort1->Connected());
    // One open for the whole row, also when Enter was pressed twice: the port stays open between
    // sends.
    QCOMPARE(opens.count(), 1);
    QCOMPARE(form.lblLinkState->text(), QStringLiteral("com1 · 9600 8N1 · open"));
}

void TestWindow::commandHistoryInOutput()
{
    PanelFixture f({.active = true});
    TQuarvel &form = *f.form;
    clickAndEmpty(form.edtOutput);
    // Selects all first, so that typing replaces the old command instead of adding to it. Reading
    // the command back, with 2 bytes for the line end, also empties the line for the next check.
    const auto enter = [&](const QString &command) {
        QTest::keyClick(form.edtOutput, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(form.edtOutput, command);
        QTest::keyClick(form.edtOutput, Qt::Key_Return);
        QCOMPARE(f.pty.read(command.size() + 2), command.toLatin1() + "\r\n");
    };
    enter(QStringLiteral("START"));
    enter(QStringLiteral("PROGRAM 2"));
    // Repeated on purpose: the second Up further down must reach START at once, so a repeat takes
    // only one place in the history.
    enter(QStringLiteral("PROGRAM 2"));
    // A poll is the panel's own send, not the operator's: it is not recalled.
    QTest::mouseClick(form.chkbxLogdata, Qt::LeftButton);
    // Shortens the cycle from 10 seconds to 20 ms, so that a poll comes at once.
    form.tmrLogData->setInterval(20);
    QCOMPARE(f.pty.read(8), QByteArray("GetLog\r\n"));
    QTest::mouseClick(form.chkbxLogdata, Qt::LeftButton);
    // More polls may have gone out before the box was unticked; they are dropped here so that the
    // later read starts with START.
    f.pty.readAvailable();
    QTest::mouseClick(form.edtOutput, Qt::LeftButton);
    QTest::keyClick(form.edtOutput, Qt::Key_End);
    // Makes an unsent draft, "PROGRAM 2!", which Up must not lose and Down must bring back.
    QTest::keyClicks(form.edtOutput, QStringLiteral("!"));

    // Sends the key to whatever has the focus and returns the field's text. If an arrow key moved
    // the focus, the next presses would go astray and the comparisons fail.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        return form.edtOutput->text();
    };
    QCOMPARE(press(Qt::Key_Up), QStringLiteral("PROGRAM 2"));
    QCOMPARE(press(Qt::Key_Up, Qt::KeypadModifier), QStringLiteral("START"));
    // At the oldest command a further Up stays where it is and does not wrap round.
    QCOMPARE(press(Qt::Key_Up), QStringLiteral("START"));
    QCOMPARE(press(Qt::Key_Down), QStringLiteral("PROGRAM 2"));
    // One step past the newest command is the draft that was typed before the first Up. Another
    // Down stays on it.
    QCOMPARE(press(Qt::Key_Down), QStringLiteral("PROGRAM 2!"));
    QCOMPARE(press(Qt::Key_Down), QStringLiteral("PROGRAM 2!"));
    QCOMPARE(QApplication::focusWidget(), form.edtOutput); // Up and Down never move the focus
    // A recalled command replaces the field as an edit does: Ctrl+Z brings back what it held.
    QCOMPARE(press(Qt::Key_Up), QStringLiteral("PROGRAM 2"));
    // Undo has to restore the draft in one step, so the recall must not clear the field's undo
    // history.
    QCOMPARE(press(Qt::Key_Z, Qt::ControlModifier), QStringLiteral("PROGRAM 2!"));
    // Enter sends what is recalled.
    press(Qt::Key_Up);
    // The second Up in a row: the first one brought PROGRAM 2, so Return below has an older
    // command to send than the last one.
    QCOMPARE(press(Qt::Key_Up), QStringLiteral("START"));
    press(Qt::Key_Return);
    QCOMPARE(f.pty.read(7), QByteArray("START\r\n"));

    // Nothing is kept between runs: a new window recalls nothing.
    f.form.reset();
    // The first window is destroyed before the second opens, so what this one knew could only come
    // from something stored outside it.
    f.openWindow();
    backToWindow(f.form.get());
    QTest::mouseClick(f.form->edtOutput, Qt::LeftButton);
    QTest::keyClicks(f.form->edtOutput, QStringLiteral("ST"));
    QTest::keyClick(f.form->edtOutput, Qt::Key_Up);
    // With an empty history Up leaves what was typed alone instead of clearing it.
    QCOMPARE(f.form->edtOutput->text(), QStringLiteral("ST"));
}

void TestWindow::clearInputKeepsPartialRecord()
{
    PanelFixture f;
    TQuarvel &form = *f.form;
    PtyPair &pty = f.pty;
    // Sends the empty field just to open the port; without this the window would receive nothing.
    QTest::mouseClick(form.btnSend, Qt::LeftButton);
    // One complete line, then the first half of a record without its line end.
    QVERIFY(pty.write("first\r\nA;1;0;"));
    QTRY_COMPARE(form.mmInput->toPlainText(), QStringLiteral("first"));
    // The unfinished half is held in the receive buffer and is not shown until its line end comes.
    QTRY_COMPARE(form.reception.strRxBuffer, QByteArray("A;1;0;"));
    // Clears what is displayed and must leave the buffer alone; otherwise the second half would
    // arrive as a broken record.
    QTest::mouseClick(form.btnDeleteInput, Qt::LeftButton);
    QCOMPARE(form.mmInput->toPlainText(), QString());
    QVERIFY(pty.write("0;0;0;0;1;\r\n"));
    // The two halves joined: "A;1;0;" and "0;0;0;0;1;" give the whole record.
    QTRY_COMPARE(form.mmInput->toPlainText(), QStringLiteral("A;1;0;0;0;0;0;1;"));
    // The lamp shows that the joined record was also evaluated as one, not merely displayed.
    QCOMPARE(form.led2->brushColor(), QColor(0x00, 0xFF, 0x00));
}

void TestWindow::failedOpenReported_data()
{
    // Picks what the test puts in place of the port. The numbers in the messages are the system's
    // errno values: 2 is ENOENT, 6 ENXIO, 13 EACCES, 16 EBUSY and 25 ENOTTY.
    QTest::addColumn<QString>("node"); // what stands under the name com1
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("status");
    // The box says what it always said; the status bar adds what it means and the way out.
    QTest::newRow("no such port") << "missing" << "Unable to open com port (Error: 2)"
                                  << "com1 · closed · Unable to open com port (Error: 2) · no such port: pick one in the "
                                     "Interface list";
    QTest::newRow("no device behind the node") << "socket" << "Unable to open com port (Error: 6)"
                                               << "com1 · closed · Unable to open com port (Error: 6) · no such port: pick "
                                                  "one in the Interface list";
    QTest::newRow("no permission") << "unreadable" << "Unable to open com port (Error: 13)"
                                   << "com1 · closed · Unable to open com port (Error: 13) · no permission: join the "
                                      "dialout group";
    QTest::newRow("another program holds it") << "held" << "Unable to open com port (Error: 16)"
                                              << "com1 · closed · Unable to open com port (Error: 16) · another program "
                                                 "holds the port: close the other program";
    // An ordinary file can be opened, so this attempt fails one step later, when the line settings
    // are applied, and has another message than the rows above.
    QTest::newRow("not a serial device") << "file" << "SetCommState function failed (Error: 25)"
                                         << "com1 · closed · SetCommState function failed (Error: 25) · not a serial "
                                            "device: pick one in the Interface list";
}

void TestWindow::failedOpenReported()
{
    QFETCH(QString, node);
    QFETCH(QString, box);
    // Stands before the window, so the very first message box is already recorded.
    ErrorBoxWatcher watcher;
    // The fixture's own line under com1 only where another program holds it.
    PanelFixture f({.ownCom1 = node == QLatin1String("held"), .windowLater = true});
    // The name under which the window looks for its port. In the "missing" row nothing is created
    // here, and that is the whole setup.
    const QString com1 = f.tree.path(QStringLiteral("dev/com1"));
    TComPort holder;
    UniqueFd socket;
    if (node == QLatin1String("held")) {
        // Opened ahead of the window and kept open until the test ends, so both attempts to send
        // meet a port that is taken.
        holder.setPort(f.pty.slavePath());
        holder.Open();
    } else if (node == QLatin1String("file") || node == QLatin1String("unreadable")) {
        QFile file(com1);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // "file" can be read and written by its owner and so gets past opening; "unreadable" has
        // no permission at all and is refused there.
        QVERIFY(file.setPermissions(node == QLatin1String("file") ? QFile::ReadOwner | QFile::WriteOwner
                                                                   : QFileDevice::Permissions()));
    } else if (node == QLatin1String("socket")) {
        // Binding a local socket leaves a node in the file system that exists but cannot be opened
        // like a device.
        socket.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(com1);
        // sun_path is an array of fixed size. Strictly less leaves room for the closing zero,
        // which the zeroed address already supplies.
        QVERIFY(size_t(path.size()) < sizeof address.sun_path);
        std::copy(path.cbegin(), path.cend(), address.sun_path);
        QVERIFY(::bind(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
    }
    // Root normally passes over permission bits, so without this the "unreadable" row would open
    // the file after all.
    FileModesBindRoot modes; // "no permission" also when the tests run as root
    // The fixture was told to wait with the window, so whatever stands under com1 is in place
    // before the window first looks.
    f.openWindow();
    TQuarvel &form = *f.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.edtOutput->setText(QStringLiteral("GetLog"));
    // Opening the window reports nothing; it is this send that tries the port and brings up the
    // box.
    QTest::mouseClick(form.btnSend, Qt::LeftButton);
    QTRY_COMPARE(watcher.reports.size(), 1);
    QCOMPARE(watcher.reports[0].title, QStringLiteral("Quarvel-Control"));
    QCOMPARE(watcher.reports[0].icon, QMessageBox::Critical);
    QCOMPARE(watcher.reports[0].text, box);
    QVERIFY(!form.ComPort1->Connected());
    QFETCH(QString, status);
    QCOMPARE(form.lblLinkState->text(), status);
    // Below the message, as a sentence: what it means and the way out, as the status bar says.
    QString meaning = status.section(QStringLiteral(" · "), -1) + QLatin1Char('.');
    // From the last part of the status text: "no such port: pick one in the Interface list"
    // becomes "No such port: pick one in the Interface list."
    meaning[0] = meaning[0].toUpper();
    QCOMPARE(watcher.reports[0].informativeText, meaning);
    // Shortened to fit, it still shows the port, the code and the whole hint.
    const QString shown = form.lblLinkState->shownText();
    // The last two words of the message, such as "(Error: 2)". The number must survive even if the
    // words before it are cut.
    const QString code = box.section(QLatin1Char(' '), -2);
    const QString hint = status.section(QStringLiteral(" · "), -1);
    QVERIFY2(shown.startsWith(QStringLiteral("com1 · closed · ")) && shown.contains(code) && shown.endsWith(hint),
             qPrintable(shown));
    QVERIFY(!form.linkNotice->isVisible()); // the operator's own action: the box is the report

    // The window stays usable and the next send tries again.
    QTest::keyClick(form.edtOutput, Qt::Key_Return);
    // A second box proves that the failed attempt left nothing behind that would block or silence
    // the next one.
    QTRY_COMPARE(watcher.reports.size(), 2);
    QCOMPARE(watcher.reports[1].text, box);
    // The text is the same after the second failure: it is worded anew and not added to.
    QCOMPARE(form.lblLinkState->text(), status);
}

QUARVEL_TEST_MAIN(TestWindow)
#include "tst_window.moc"
