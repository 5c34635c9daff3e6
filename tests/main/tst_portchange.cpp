/*
 * Checks what the window does when the operator picks another port. A choice in the ActComPort1
 * list gives ComPort1 its new name; a closed link stays closed until the next send, while an open
 * one moves to the new port at once. Most tests therefore first send something, often an empty
 * text, to get an open link. Results are read at the far ends of the pseudo-terminals, from the
 * count of opens, from the status label and from the error boxes collected by a watcher.
 */
#include "ErrorBoxWatcher.h"
#include "main/Main.h"
#include "main/status/ErrorReport.h"
#include "main/TComComboBox.h"
#include "OpenCounter.h"
#include "PanelFixture.h"
#include "PtyPair.h"
#include "serial/TComPort.h"
#include "TempTree.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <termios.h>

namespace {

// Two lines the operator can choose between, "ttyA" and "ttyB", plus the start name "com1".
struct Fixture : PanelFixture
{
    PtyPair &com1;
    PtyPair &a;
    PtyPair &b;
    OpenCounter opens;

    // The base is built first, so its ports and form already exist when the members bind to them.
    // com1, a and b are references into the base's ports, and the counter is tied to this form's
    // ComPort1, so a new test starts again at zero opens.
    Fixture()
        : PanelFixture({{QStringLiteral("ttyA"), QStringLiteral("ttyB")}}),
          com1(pty), a(port(QStringLiteral("ttyA"))), b(port(QStringLiteral("ttyB"))), opens(*form->ComPort1)
    {
    }
    void choose(const QString &name) { choosePort(*form, name); }
};

} // namespace

class TestPortChange : public QObject
{
    Q_OBJECT

private slots:
    void listAndStartSelection();
    void changeWhileClosedOpensNothing();
    void changeWhileOpenMovesLink();
    void sameNameDoesNotReopen();
    void caseOnlyDifferenceReopens();
    void arrowStepsReopenOnceWhereTheOperatorStops();
    void busyPortReportedAndRetried();
    void pendingTextEndsWithOldPort();
    void changeClearsOldError_data();
    void changeClearsOldError();
    void portNameShownAsText();
};

void TestPortChange::listAndStartSelection()
{
    Fixture f;
    QStringList entries;
    for (int i = 0; i < f.form->ActComPort1->count(); ++i)
        entries << f.form->ActComPort1->itemText(i);
    // The order matters to the arrow key test too: two steps down from com1 end on ttyB.
    QCOMPARE(entries, QStringList({"com1", "ttyA", "ttyB"}));
    QCOMPARE(f.form->ActComPort1->Text(), QStringLiteral("com1"));
    QCOMPARE(f.form->ComPort1->Port(), QStringLiteral("com1"));
}

void TestPortChange::changeWhileClosedOpensNothing()
{
    Fixture f;
    f.choose(QStringLiteral("ttyA"));
    QCOMPARE(f.form->ComPort1->Port(), QStringLiteral("ttyA"));
    QVERIFY(!f.form->ComPort1->Connected());
    QCOMPARE(f.opens.count(), 0);
    QCOMPARE(f.form->lblLinkState->text(), QStringLiteral("ttyA · closed"));

    // The link is still closed here, so the send has to open it, and must do so on the port chosen
    // last.
    f.send(QStringLiteral("GetLog"));
    QCOMPARE(f.a.read(8), QByteArray("GetLog\r\n"));
    QCOMPARE(f.com1.readAvailable(), QByteArray());
}

void TestPortChange::changeWhileOpenMovesLink()
{
    Fixture f;
    f.send(QStringLiteral("one"));
    QCOMPARE(f.com1.read(5), QByteArray("one\r\n"));

    f.choose(QStringLiteral("ttyB"));
    QVERIFY(f.form->ComPort1->Connected()); // moved at once, before any send
    // One open by the first send on com1, one by the change to ttyB.
    QCOMPARE(f.opens.count(), 2);
    // Read back from the new handle, because the line settings belong to each opened device: a
    // reopen that skipped them would not show in the label.
    termios tio{};
    QCOMPARE(::tcgetattr(f.form->ComPort1->Handle(), &tio), 0);
    QCOMPARE(::cfgetospeed(&tio), speed_t(B9600));
    QCOMPARE(f.form->lblLinkState->text(), QStringLiteral("ttyB · 9600 8N1 · open"));

    QVERIFY(f.b.write("on B\r\n")); // received on the new port without a send
    QTRY_COMPARE(f.form->mmInput->toPlainText(), QStringLiteral("on B"));
    f.send(QStringLiteral("two"));
    QCOMPARE(f.b.read(5), QByteArray("two\r\n"));
    QCOMPARE(f.com1.readAvailable(), QByteArray());
}

void TestPortChange::sameNameDoesNotReopen()
{
    Fixture f;
    f.send(QString());
    f.choose(QStringLiteral("com1"));
    QCOMPARE(f.opens.count(), 1);
    QVERIFY(f.form->ComPort1->Connected());
}

void TestPortChange::caseOnlyDifferenceReopens()
{
    Fixture f;
    // Both names lead to the same pseudo-terminal, so the spelling is the one thing that differs.
    // The list must be rescanned before the new name can be chosen.
    QVERIFY(f.tree.link(QStringLiteral("COM1"), f.com1.slavePath()));
    f.form->ActComPort1->rescan();
    f.send(QString());
    f.choose(QStringLiteral("COM1"));
    QCOMPARE(f.form->ComPort1->Port(), QStringLiteral("COM1"));
    QCOMPARE(f.opens.count(), 2);
    QVERIFY(f.form->ComPort1->Connected());
}

void TestPortChange::arrowStepsReopenOnceWhereTheOperatorStops()
{
    Fixture f;
    f.send(QString());
    tabTo(f.form->ActComPort1);
    // The first step shows ttyA and the second ttyB, while ComPort1 keeps com1 until Return
    // confirms the choice.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(f.form->ActComPort1->Text(), QStringLiteral("ttyB"));
    // Passing ttyA on the way moved nothing.
    QCOMPARE(f.form->ComPort1->Port(), QStringLiteral("com1"));
    QCOMPARE(f.opens.count(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(f.form->ComPort1->Port(), QStringLiteral("ttyB"));
    QCOMPARE(f.opens.count(), 2);
    QVERIFY(f.form->ComPort1->Connected());
}

void TestPortChange::busyPortReportedAndRetried()
{
    Fixture f;
    ErrorBoxWatcher watcher;
    // Held by pointer so that the port can be released in the middle of the test.
    auto holder = std::make_unique<TComPort>(); // another program holds ttyB
    holder->setPort(f.b.slavePath());
    holder->Open();

    f.send(QString());
    f.choose(QStringLiteral("ttyB"));
    QTRY_COMPARE(watcher.texts(), QStringList{"Unable to open com port (Error: 16)"});
    QVERIFY(!f.form->ComPort1->Connected());
    QCOMPARE(f.form->ComPort1->Port(), QStringLiteral("ttyB"));
    QVERIFY(f.form->lblLinkState->text().startsWith(QStringLiteral("ttyB · closed")));

    holder.reset(); // the other program lets go
    f.send(QStringLiteral("again"));
    QCOMPARE(f.b.read(7), QByteArray("again\r\n"));
    // Still the one report from the failed change: the retry by sending succeeded without another.
    QCOMPARE(watcher.reports.size(), 1);
}

void TestPortChange::pendingTextEndsWithOldPort()
{
    Fixture f;
    f.send(QString());
    QVERIFY(f.com1.write("A;1;"));
    // Wait until the half line has reached the buffer; changing port earlier could pass without
    // anything to discard.
    QTRY_COMPARE(f.form->reception.strRxBuffer, QByteArray("A;1;"));
    f.choose(QStringLiteral("ttyA"));
    // The old port's half line ended with it: the new port's first text stands alone.
    QVERIFY(f.form->reception.strRxBuffer.isEmpty());
    // Had the old text been kept, the area would show "A;1;0;" instead of "0;".
    QVERIFY(f.a.write("0;\r\n"));
    QTRY_COMPARE(f.form->mmInput->toPlainText(), QStringLiteral("0;"));
}

void TestPortChange::changeClearsOldError_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("hint"); // what the status bar adds after the error
    QTest::newRow("failed reopen on a held port")
        << "held" << "Unable to open com port (Error: 16)" << "another program holds the port: close the other program";
    QTest::newRow("failed send on a missing port")
        << "missing" << "Unable to open com port (Error: 2)" << "no such port: pick one in the Interface list";
}

void TestPortChange::changeClearsOldError()
{
    QFETCH(QString, how);
    QFETCH(QString, error);
    QFETCH(QString, hint);
    Fixture f;
    ErrorBoxWatcher watcher;
    // Declared for both rows but opened in the "held" one, where it keeps ttyB busy to the end of
    // the test.
    TComPort holder; // another program, holding ttyB
    if (how == QLatin1String("held")) {
        holder.setPort(f.b.slavePath());
        holder.Open();
        f.send(QString());
        f.choose(QStringLiteral("ttyB"));
    } else {
        // Removes the name the form starts with, so the first send fails while com1 is still
        // selected.
        QVERIFY(QFile::remove(f.tree.path(QStringLiteral("dev/com1"))));
        f.send(QString());
    }
    QTRY_COMPARE(watcher.texts(), QStringList{error});
    // The port named here differs by row: ttyB after the failed change, com1 after the failed
    // send.
    QCOMPARE(f.form->lblLinkState->text(),
             QStringLiteral("%1 · closed · %2 · %3").arg(f.form->ComPort1->Port(), error, hint));

    // The next port chosen exists: the old port's error is not shown beside it.
    f.choose(QStringLiteral("ttyA"));
    QCOMPARE(f.form->lblLinkState->text(), QStringLiteral("ttyA · closed"));
    f.send(QStringLiteral("on A"));
    QCOMPARE(f.a.read(6), QByteArray("on A\r\n"));
    QCOMPARE(f.form->lblLinkState->text(), QStringLiteral("ttyA · 9600 8N1 · open"));
    // Neither the change to ttyA nor the send on it added a report.
    QCOMPARE(watcher.reports.size(), 1);
}

void TestPortChange::portNameShownAsText()
{
    PanelFixture f({.extraPorts = {QStringLiteral("ttyX<u>y")}});
    TQuarvel &form = *f.form;
    choosePort(form, QStringLiteral("ttyX<u>y"));
    QVERIFY2(form.lblLinkState->text().startsWith(QStringLiteral("ttyX<u>y · ")), qPrintable(form.lblLinkState->text()));
    // The text alone proves little, since text() returns the tags even when a label renders them
    // as markup; the format is what makes the operator see the name literally.
    QCOMPARE(form.lblLinkState->textFormat(), Qt::PlainText);
}

QUARVEL_TEST_MAIN(TestPortChange)
#include "tst_portchange.moc"
