#include "ErrorBoxWatcher.h"
#include "ErrorReport.h"
#include "Main.h"
#include "PtyPair.h"
#include "TComComboBox.h"
#include "TComPort.h"
#include "TShape.h"
#include "TTimer.h"
#include "TempTree.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void tabLeavesCycleField();
    void controls_data();
    void controls();
    void startState();
    void tabOrder();
    void resizeGrowsOnlyReceiveArea();
    void sendButtonAndEnter_data();
    void sendButtonAndEnter();
    void clearInputKeepsPartialRecord();
    void failedOpenReported();
    void errorReportText_data();
    void errorReportText();
};

void TestWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("pixelSize"); // 0: not checked
    QTest::addColumn<bool>("bold");

    const auto row = [](const char *name, const char *cls, const char *text, QRect r, int px, bool bold) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls) << QString::fromUtf8(text) << r
                            << px << bold;
    };
    row("lblInterface", "QLabel", "Interface", {24, 29, 83, 24}, 20, true);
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
    row("lblLed5", "QLabel", "4 Program active", {161, 575, 150, 23}, 20, false);
    row("StatusBar1", "QStatusBar", "", {0, 620, 998, 19}, 0, false);
}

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
    TempTree tree;
    TQuarvel form(nullptr, tree.root());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    auto *w = form.findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QTEST(QString::fromLatin1(w->metaObject()->className()), "className");
    QTEST(textOf(w), "text");
    if (qobject_cast<QLabel *>(w) && name != QLatin1String("lblFile") && name != QLatin1String("ImgQuarvel")) {
        // Captions size to their text: the place is fixed, the width is the least they take.
        QCOMPARE(w->pos(), geometry.topLeft());
        QCOMPARE(w->height(), geometry.height());
        QVERIFY(w->width() >= geometry.width());
    } else {
        QCOMPARE(w->geometry(), geometry);
    }
    if (pixelSize) {
        QCOMPARE(w->font().pixelSize(), pixelSize);
        QTEST(w->font().bold(), "bold");
    }
}

void TestWindow::startState()
{
    TempTree tree;
    TQuarvel form(nullptr, tree.root());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.windowTitle(), QStringLiteral("Quarvel-Control"));
    QCOMPARE(form.size(), QSize(998, 639));
    QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(!form.windowIcon().isNull());
    QCOMPARE(form.mmInput->toPlainText(), QString()); // the "Memo1" placeholder is gone
    for (TShape *lamp : {form.led1, form.led2, form.led3, form.led4})
        QCOMPARE(lamp->brushColor(), QColor(0xFF, 0xFF, 0xFF));
    QVERIFY(!form.chkbxLogdata->isChecked());
    QVERIFY(!form.chkbxSaveLog->isChecked());
    QCOMPARE(form.edtLogCyle->text(), QStringLiteral("10"));
    QCOMPARE(form.edtLogCyle->maxLength(), 3);
    QCOMPARE(form.edtLogCyle->alignment(), Qt::AlignCenter);
    QVERIFY(form.edtOutput->text().isEmpty());
    QVERIFY(form.edtLogfilename->text().isEmpty());
    QVERIFY(!form.ComPort1->Connected());
    QCOMPARE(form.ComPort1->Port(), QStringLiteral("com1"));
    QCOMPARE(form.ActComPort1->Text(), QString()); // no ports in this tree
    QCOMPARE(form.tmrLogData->Interval(), 10000);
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
    TempTree tree;
    TQuarvel form(nullptr, tree.root());
    const QList<QWidget *> expected{form.mmInput, form.ActComPort1, form.edtOutput, form.btnSend,
                                    form.btnDeleteInput, form.chkbxLogdata, form.edtLogCyle, form.chkbxSaveLog,
                                    form.edtLogfilename, form.btnFile};
    for (qsizetype i = 0; i + 1 < expected.size(); ++i) {
        QWidget *next = expected[i]->nextInFocusChain();
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, expected[i + 1]);
    }
}

void TestWindow::resizeGrowsOnlyReceiveArea()
{
    TempTree tree;
    TQuarvel form(nullptr, tree.root());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QHash<QWidget *, QRect> before;
    for (QWidget *w : form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        before.insert(w, w->geometry());

    form.resize(1198, 739);
    QTRY_COMPARE(form.size(), QSize(1198, 739));

    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QWidget *w = it.key();
        const QRect was = it.value();
        if (w == form.mmInput)
            QCOMPARE(w->geometry(), was.adjusted(0, 0, 200, 100));
        else if (w == form.StatusBar1)
            QCOMPARE(w->geometry(), QRect(0, 720, 1198, 19));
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
    QTest::newRow("Send with empty field") << "button" << QString() << QByteArray("\r\n");
    QTest::newRow("Send GetLog") << "button" << QStringLiteral("GetLog") << QByteArray("GetLog\r\n");
    QTest::newRow("Enter sends once") << "enter" << QStringLiteral("START") << QByteArray("START\r\n");
    QTest::newRow("Enter twice sends twice") << "enter2" << QStringLiteral("STOP")
                                             << QByteArray("STOP\r\nSTOP\r\n");
    QTest::newRow("keypad Enter") << "keypad" << QStringLiteral("X") << QByteArray("X\r\n");
}

void TestWindow::sendButtonAndEnter()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QByteArray, sent);
    PtyPair pty;
    TempTree tree;
    QVERIFY(tree.link(QStringLiteral("com1"), pty.slavePath())); // the start name reaches our line
    TQuarvel form(nullptr, tree.root());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.edtOutput->setText(text);

    if (how == QLatin1String("button")) {
        QTest::mouseClick(form.btnSend, Qt::LeftButton);
    } else {
        form.edtOutput->setFocus();
        const int times = how == QLatin1String("enter2") ? 2 : 1;
        for (int i = 0; i < times; ++i)
            QTest::keyClick(form.edtOutput, how == QLatin1String("keypad") ? Qt::Key_Enter : Qt::Key_Return,
                            how == QLatin1String("keypad") ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QCOMPARE(pty.read(sent.size()), sent);
    QCOMPARE(pty.read(1, 50), QByteArray());
    QCOMPARE(form.edtOutput->text(), text); // the field keeps the command for the next send
    QVERIFY(form.ComPort1->Connected());
    QCOMPARE(form.ComPort1->openCount(), 1);
    QCOMPARE(form.lblLinkState->text(), QStringLiteral("com1 · 9600 8N1 · open"));
}

void TestWindow::clearInputKeepsPartialRecord()
{
    PtyPair pty;
    TempTree tree;
    QVERIFY(tree.link(QStringLiteral("com1"), pty.slavePath()));
    TQuarvel form(nullptr, tree.root());
    QTest::mouseClick(form.btnSend, Qt::LeftButton);
    QVERIFY(pty.write("first\r\nA;1;0;"));
    QTRY_COMPARE(form.mmInput->toPlainText(), QStringLiteral("first"));
    QTRY_COMPARE(form.strRxBuffer, QByteArray("A;1;0;"));
    QTest::mouseClick(form.btnDeleteInput, Qt::LeftButton);
    QCOMPARE(form.mmInput->toPlainText(), QString());
    QVERIFY(pty.write("0;0;0;0;1;\r\n"));
    QTRY_COMPARE(form.mmInput->toPlainText(), QStringLiteral("A;1;0;0;0;0;0;1;"));
    QCOMPARE(form.led2->brushColor(), QColor(0x00, 0xFF, 0x00));
}

void TestWindow::failedOpenReported()
{
    ErrorBoxWatcher watcher;
    TempTree tree; // no com1 here
    TQuarvel form(nullptr, tree.root());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.edtOutput->setText(QStringLiteral("GetLog"));
    QTest::mouseClick(form.btnSend, Qt::LeftButton);
    QTRY_COMPARE(watcher.reports.size(), 1);
    QCOMPARE(watcher.reports[0].title, QStringLiteral("Quarvel-Control"));
    QCOMPARE(watcher.reports[0].icon, QMessageBox::Critical);
    QCOMPARE(watcher.reports[0].text, QStringLiteral("Unable to open com port (Error: 2)"));
    QVERIFY(!form.ComPort1->Connected());
    QVERIFY(form.lblLinkState->text().startsWith(QStringLiteral("com1 · closed")));

    // The window stays usable and the next send tries again.
    QTest::keyClick(form.edtOutput, Qt::Key_Return);
    QTRY_COMPARE(watcher.reports.size(), 2);
    QCOMPARE(watcher.reports[1].text, QStringLiteral("Unable to open com port (Error: 2)"));
}

void TestWindow::errorReportText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a full stop") << "x" << "x.";
    QTest::newRow("closing parenthesis stays") << "x)" << "x)";
    QTest::newRow("full stop not doubled") << "x." << "x.";
    QTest::newRow("slash is above full stop") << "x/" << "x/.";
    QTest::newRow("empty stays empty") << "" << "";
    QTest::newRow("conversion error") << "'abc' ist kein gültiger Integerwert"
                                      << "'abc' ist kein gültiger Integerwert.";
}

void TestWindow::errorReportText()
{
    QFETCH(QString, message);
    QTEST(::errorReportText(message), "shown");
}

void TestWindow::tabLeavesCycleField()
{
    TempTree tree;
    TQuarvel form(nullptr, tree.root());
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::mouseClick(form.edtLogCyle, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form.edtLogCyle);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // not typed: it moves on
    QCOMPARE(QApplication::focusWidget(), form.chkbxSaveLog);
    QCOMPARE(form.edtLogCyle->text(), QStringLiteral("5"));
    QCOMPARE(form.tmrLogData->Interval(), 5000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form.edtLogCyle);
}

QUARVEL_TEST_MAIN(TestWindow)
#include "tst_window.moc"
