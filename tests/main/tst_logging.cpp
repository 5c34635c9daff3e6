/*
 * Drives the panel's form with simulated clicks and key presses and checks where log records go:
 * which file is chosen, when it is written and what the status line says. Each test builds its own
 * fixture, so no form, link or folder state passes from one test or data row to the next. Bytes
 * written to f.pty arrive at the form as records, and bytes read from it are what the form sent.
 * The save dialog is modal, so a test sets driver.act before the click that opens it; the click
 * returns once the dialog has closed, and driver.seen then holds what the dialog proposed.
 */
#include "DialogDriver.h"
#include "ErrorBoxWatcher.h"
#include "ErrorReport.h"
#include "Main.h"
#include "PanelFixture.h"
#include "TComPort.h"
#include "TTimer.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QComboBox>
#include <QDir>
#include <QListView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using Fixture = PanelFixture;

namespace {

// The names the dialog lists in its folder, once its listing has settled on `expected`.
QStringList listedNames(QFileDialog *dialog, const QStringList &expected)
{
    // "listView" is the object name inside Qt's own widget dialog; a native platform dialog has no
    // such child.
    auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    QStringList names;
    // The dialog's model reads the folder in the background and delivers rows through the event
    // loop, so events must run between looks. Ten seconds bounds the wait when the listing never
    // matches.
    QDeadlineTimer deadline(10000);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Every pass starts afresh, otherwise names from an earlier, partial listing would pile
        // up.
        names.clear();
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            names << view->model()->index(row, 0, view->rootIndex()).data().toString();
        // Sorting makes the result independent of the view's order, so `expected` has to be sorted
        // too, as in "a.csv", "noext", "x.txt".
        names.sort();
    } while (names != expected && !deadline.hasExpired());
    // After a timeout this is the last listing seen, which lets the caller's comparison report the
    // actual names.
    return names;
}

// Compared literally with the status label in noLogFileSaysSo, so a change of wording in the form
// must be repeated here.
const QString NoLogFileWarning = QStringLiteral("Save Logdata is on, but no log file is chosen: use the folder button");

} // namespace

// QtTest runs the private slots in the order declared and calls a slot ending in _data first to
// fill the rows of the test it is named after.
class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void newFileCreatedAtOnce();
    void existingFileKeptAndAppended();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void filterRemembered();
    void saveLogClickWithEmptyField_data();
    void saveLogClickWithEmptyField();
    void receptionGoesOnWhileDialogOpen();
    void leavingFileFieldSetsStartFolder();
    void pollingNeedsOpenLinkAndTick();
    void cycleField_data();
    void cycleField();
    void cycleFieldKeys();
    void filterSwitchKeepsName_data();
    void filterSwitchKeepsName();
    void noLogFileSaysSo_data();
    void noLogFileSaysSo();
    void logFailureBelongsToItsFile_data();
    void logFailureBelongsToItsFile();
    void longPathFailureShowsReason();
};

// Confirming the dialog is enough to create the file: Save Logdata is not ticked and the link is
// not open here.
void TestLogging::newFileCreatedAtOnce()
{
    Fixture f;
    DialogDriver driver;
    const QString path = f.file(QStringLiteral("new.csv"));
    // The lambda runs inside the mouseClick below and captures by reference, so `path` must still
    // exist at that moment.
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, path); };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);

    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen[0].title, QStringLiteral("Quarvel-Control"));
    QCOMPARE(driver.seen[0].filters, QStringList({"CSV Logdaten (*.csv)", "Any file (*.*)"}));
    QCOMPARE(driver.seen[0].selectedFilter, QStringLiteral("CSV Logdaten (*.csv)"));
    // The extension is appended to whatever the field holds, so an empty field gives just ".csv".
    QCOMPARE(driver.seen[0].proposed, QStringLiteral(".csv"));
    QCOMPARE(Fixture::contents(path), QByteArray()); // created empty, before any record
    QCOMPARE(f.form->edtLogfilename->text(), path);
    QCOMPARE(f.form->svLogdata.FileName, path);
}

// Choosing a file that already exists must neither empty it nor alter its end; new records go
// behind the bytes already there.
void TestLogging::existingFileKeptAndAppended()
{
    Fixture f;
    const QString path = f.file(QStringLiteral("old.csv"));
    {
        // The inner scope closes the file, which flushes its bytes to disk before the dialog and
        // the form touch it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The missing line end makes the seam visible: the first record lands right behind it, as
        // "no line endA;0;", with no line break put in between.
        old.write("X;1;\r\nno line end");
    }
    DialogDriver driver;
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, path); };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QCOMPARE(Fixture::contents(path), QByteArray("X;1;\r\nno line end"));

    f.form->chkbxSaveLog->setChecked(true);
    f.openLink();
    QVERIFY(f.pty.write("A;0;\r\n"));
    // The record travels through the event loop, so the comparison is retried until the bytes are
    // in the file.
    QTRY_COMPARE(Fixture::contents(path), QByteArray("X;1;\r\nno line endA;0;\r\n"));
}

void TestLogging::cancelChangesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("empty field") << "" << ".csv";
    QTest::newRow("plain name") << "data" << "data.csv";
    QTest::newRow("name with .csv is not grown") << "data.csv" << "data.csv";
}

void TestLogging::cancelChangesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, proposed);
    Fixture f;
    DialogDriver driver; // cancels
    f.form->edtLogfilename->setText(field);
    // The second round shows that the first cancel left nothing behind: the same field text must
    // lead to the same proposal again.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
        QCOMPARE(driver.seen.size(), round + 1);
        QCOMPARE(driver.seen[round].proposed, proposed);
        QCOMPARE(f.form->edtLogfilename->text(), field);
        // Text in the field alone does not make a log file; FileName stays empty until a dialog is
        // confirmed.
        QCOMPARE(f.form->svLogdata.FileName, QString());
    }

    // With a confirmed name, a later cancel keeps it.
    const QString path = f.file(QStringLiteral("kept.csv"));
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, path); };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    // With no action set the driver cancels the dialog again.
    driver.act = nullptr;
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QCOMPARE(driver.seen.last().proposed, QFileInfo(path).fileName()); // shown in its folder
    QCOMPARE(f.form->svLogdata.FileName, path);
    QCOMPARE(f.form->edtLogfilename->text(), path);
}

// The dialog reopens with the filter it was last confirmed with. Three openings show it: confirm
// under "Any file", switch to CSV and cancel, then look at what the third one starts with.
void TestLogging::filterRemembered()
{
    Fixture f;
    DialogDriver driver;
    const QString anyFile = QStringLiteral("Any file (*.*)");
    const QString csv = QStringLiteral("CSV Logdaten (*.csv)");
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, f.file(QStringLiteral("a.log")), anyFile); };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    driver.act = [&](QFileDialog *d) {
        // The filter really changes before the cancel; without this step the third opening could
        // not tell a kept filter from an ignored one.
        d->selectNameFilter(csv);
        d->reject();
    };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    driver.act = nullptr;
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);

    QCOMPARE(driver.seen.size(), 3);
    QCOMPARE(driver.seen[1].selectedFilter, anyFile); // last confirmed with
    QCOMPARE(driver.seen[2].selectedFilter, anyFile); // a cancel changes nothing
}

// A click on the box asks for a file when the field is empty. The tick survives only if that
// dialog is confirmed, and a field with text skips the dialog altogether.
void TestLogging::saveLogClickWithEmptyField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("empty field, cancel: box cleared again") << "" << false << 1 << false;
    QTest::newRow("empty field, confirm: box stays ticked") << "" << true << 1 << true;
    QTest::newRow("field not empty: no dialog") << "something" << false << 0 << true;
}

void TestLogging::saveLogClickWithEmptyField()
{
    QFETCH(QString, field);
    QFETCH(bool, confirm);
    Fixture f;
    DialogDriver driver;
    if (confirm)
        driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, f.file(QStringLiteral("box.csv"))); };
    f.form->edtLogfilename->setText(field);
    // Without a position the click would go to the centre of the widget, and a check box reacts
    // only over its indicator and label.
    QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
    // QTEST needs the same type as the data column, hence the cast of the size to int.
    QTEST(int(driver.seen.size()), "dialogs");
    QTEST(f.form->chkbxSaveLog->isChecked(), "ticked");

    // Toggling with the keyboard never opens the dialog.
    f.form->edtLogfilename->clear();
    // The field has just been emptied because that is the state in which a mouse click would open
    // the dialog.
    f.form->chkbxSaveLog->setFocus();
    // Rows arrive here with zero or one dialog seen, so the count is compared with its value
    // before the key press.
    const qsizetype before = driver.seen.size();
    QTest::keyClick(f.form->chkbxSaveLog, Qt::Key_Space);
    QCOMPARE(driver.seen.size(), before);
}

// While the modal dialog is open, incoming records must still be displayed and the polling timer
// must still send its requests.
void TestLogging::receptionGoesOnWhileDialogOpen()
{
    Fixture f;
    f.openLink();
    f.form->chkbxLogdata->setChecked(true);
    // A 50 ms period brings a poll well within the ten seconds allowed below.
    f.form->tmrLogData->setInterval(50);
    bool shown = false;
    QByteArray polled;
    DialogDriver driver;
    driver.act = [&](QFileDialog *d) {
        f.pty.write("A;1;\r\n");
        QDeadlineTimer deadline(10000);
        // Both directions have to be observed before the dialog is closed, since afterwards they
        // would prove nothing about the time it was open.
        while (!deadline.hasExpired() && !(shown && polled.contains("GetLog\r\n"))) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            shown = f.form->mmInput->toPlainText() == QStringLiteral("A;1;");
            // A request may arrive in pieces, so the bytes are collected over the passes.
            polled += f.pty.readAvailable();
        }
        d->reject();
    };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QVERIFY(shown);
    QVERIFY(polled.startsWith("GetLog\r\n"));
}

void TestLogging::leavingFileFieldSetsStartFolder()
{
    Fixture f;
    DialogDriver driver;
    f.form->edtLogfilename->setFocus();
    QTest::keyClicks(f.form->edtLogfilename, f.tree.root() + QStringLiteral("/"));
    // The typed path takes effect when the focus leaves the field. The trailing slash is not part
    // of the start folder expected below.
    f.form->edtOutput->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.form->svLogdata.InitialDir, f.tree.root());
    QCOMPARE(f.form->svLogdata.FileName, QString()); // where records go did not move
}

// Sending a request takes three things together: a running timer, a ticked box and an open link.
// Each is taken away in turn while the output is watched.
void TestLogging::pollingNeedsOpenLinkAndTick()
{
    Fixture f;
    QSignalSpy ticks(f.form->tmrLogData, &TTimer::timeout);
    f.form->tmrLogData->setInterval(30);
    f.form->chkbxLogdata->setChecked(true);
    // Waiting for real ticks gives the empty read below its meaning; without them, silence could
    // just mean that the timer had not fired yet.
    QTRY_VERIFY(ticks.count() >= 3);
    QVERIFY(!f.form->ComPort1->Connected()); // a tick never opens the link
    QCOMPARE(f.pty.readAvailable(), QByteArray());

    f.openLink();
    // One request is 8 bytes, "GetLog" plus CR and LF, so 16 bytes are exactly two polls with
    // nothing between them.
    QCOMPARE(f.pty.read(16), QByteArray("GetLog\r\nGetLog\r\n"));

    f.form->chkbxLogdata->setChecked(false);
    // Requests sent before the box was cleared are drained first, so that they are not taken for
    // new ones.
    f.pty.readAvailable();
    ticks.clear();
    // The timer keeps ticking with the box cleared; the box holds back the request, not the timer.
    QTRY_VERIFY(ticks.count() >= 3);
    QCOMPARE(f.pty.readAvailable(), QByteArray());

    f.form->chkbxLogdata->setChecked(true);
    f.form->edtLogCyle->setText(QStringLiteral("0"));
    // The field must have the focus first, because the new period is taken over when it is left.
    f.form->edtLogCyle->setFocus();
    f.form->edtOutput->setFocus(Qt::TabFocusReason);
    QVERIFY(!f.form->tmrLogData->isActive()); // 0 stops polling
}

// The field holds seconds and the timer milliseconds: "007" is 7 s, so 7000, and "$FF" is read as
// hexadecimal 255, so 255000. A negative number gives 0, which stops polling. Text that is no
// number leaves the interval at 10000 and raises an error box.
void TestLogging::cycleField_data()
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

void TestLogging::cycleField()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    Fixture f;
    ErrorBoxWatcher watcher;
    f.form->edtLogCyle->setFocus();
    // setText sends no key events, so the field's key filter does not hold back characters such as
    // "$" or "-".
    f.form->edtLogCyle->setText(text);
    f.form->edtOutput->setFocus(Qt::TabFocusReason);
    QTEST(f.form->tmrLogData->Interval(), "interval");
    if (error.isEmpty()) {
        // An error box that was wrongly queued gets the chance to appear before the count is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(watcher.reports.size(), 0);
    } else {
        QTRY_COMPARE(watcher.texts(), QStringList{error});
        QCOMPARE(watcher.reports[0].format, Qt::PlainText);
    }
}

void TestLogging::cycleFieldKeys()
{
    Fixture f;
    QLineEdit *field = f.form->edtLogCyle;
    field->setFocus();
    // With everything selected, the first digit accepted replaces the old period instead of being
    // added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("a1.x2-"));
    QCOMPARE(field->text(), QStringLiteral("12")); // only digits reach the field
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QStringLiteral("1"));

    QGuiApplication::clipboard()->setText(QStringLiteral("$FF"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier); // discarded by the key filter
    QCOMPARE(field->text(), QStringLiteral("1"));
    // Starting from an empty field leaves the whole length free, so the result shows the pasted
    // text alone.
    field->clear();
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier); // pasting still works
    QCOMPARE(field->text(), QStringLiteral("$FF"));
    QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
    field->clear();
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(field->text(), QStringLiteral("123")); // at most three characters
}

// Changing the filter must change the listing but leave the name alone, whether or not its
// extension fits the filter. `names` has one entry per key, while `listed` is checked once, after
// the last key.
void TestLogging::filterSwitchKeepsName_data()
{
    QTest::addColumn<QString>("typed"); // into the dialog's name field; empty: the proposed name
    QTest::addColumn<QList<int>>("keys"); // on the filter list
    QTest::addColumn<QStringList>("names"); // in the name field after each key
    QTest::addColumn<QStringList>("listed"); // under the last filter
    // Down goes from the CSV filter to "Any file", and Up goes back.
    const QList<int> down{Qt::Key_Down};
    const QList<int> downUp{Qt::Key_Down, Qt::Key_Up};
    QTest::newRow("CSV to Any file") << "" << down << QStringList{"data.csv"}
                                     << QStringList{"a.csv", "noext", "x.txt"};
    QTest::newRow("typed .txt, Any file and back") << "notes.txt" << downUp << QStringList{"notes.txt", "notes.txt"}
                                                   << QStringList{"a.csv"};
    QTest::newRow("typed without extension, Any file") << "plain" << down << QStringList{"plain"}
                                                       << QStringList{"a.csv", "noext", "x.txt"};
}

void TestLogging::filterSwitchKeepsName()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, listed);
    Fixture f;
    const QString folder = f.file(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(folder));
    // One file matches the CSV filter and two do not, so the two filters give clearly different
    // listings.
    for (const char *name : {"a.csv", "x.txt", "noext"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    f.form->edtLogfilename->setFocus();
    // This path sets both the dialog's folder and its proposal: "data" becomes "data.csv", the
    // name used by the row that types nothing.
    QTest::keyClicks(f.form->edtLogfilename, folder + QStringLiteral("/data"));

    DialogDriver driver;
    QStringList names;
    QStringList seenListed;
    driver.act = [&](QFileDialog *d) {
        // These are object names inside Qt's own widget dialog, like the one used in listedNames.
        auto *nameEdit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *types = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        if (!typed.isEmpty()) {
            nameEdit->selectAll();
            QTest::keyClicks(nameEdit, typed);
        }
        for (int key : keys) {
            QTest::keyClick(types, Qt::Key(key));
            names << nameEdit->text();
        }
        // The listing has to be read before Save is clicked, while the dialog is still open.
        seenListed = listedNames(d, listed);
        d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save)->click();
    };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QTEST(names, "names");
    QCOMPARE(seenListed, listed);

    // The file chosen is the name as typed; the next dialog proposes it as File then reads.
    const QString chosen = folder + QLatin1Char('/') + names.constLast();
    QCOMPARE(f.form->svLogdata.FileName, chosen);
    QVERIFY(QFile::exists(chosen));
    driver.act = nullptr;
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QCOMPARE(driver.seen.size(), 2);
    const QString proposed = QFileInfo(chosen).fileName();
    // The CSV extension is added to any name that lacks it, so "notes.txt" is proposed as
    // "notes.txt.csv" and "plain" as "plain.csv", while "data.csv" stays as it is.
    QCOMPARE(driver.seen[1].proposed, proposed.endsWith(QLatin1String(".csv")) ? proposed : proposed + ".csv");
}

void TestLogging::noLogFileSaysSo_data()
{
    QTest::addColumn<QString>("tick");  // how the box gets ticked without a log file
    QTest::addColumn<QString>("cure");  // how the message goes
    QTest::newRow("Space, then a file chosen") << "space" << "choose";
    QTest::newRow("Space, then the box cleared") << "space" << "clear";
    QTest::newRow("path typed and box clicked, then a file chosen") << "click" << "choose";
    QTest::newRow("path typed and box clicked, then the box cleared") << "click" << "clear";
}

// A ticked box without a chosen file must be announced at once, stay announced while records
// arrive, and fall silent as soon as either condition ends.
void TestLogging::noLogFileSaysSo()
{
    QFETCH(QString, tick);
    QFETCH(QString, cure);
    Fixture f;
    DialogDriver driver;
    // focusWidget() is null until the window is active, and the key presses below are sent to it.
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    f.openLink();
    if (tick == QLatin1String("space")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // from the receive area on
        while (QApplication::focusWidget() != f.form->chkbxSaveLog)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    } else {
        f.form->edtLogfilename->setFocus();
        // A path that is merely typed is not a chosen file, yet it fills the field, so the click
        // below opens no dialog.
        QTest::keyClicks(f.form->edtLogfilename, f.logPath());
        QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
    }
    QVERIFY(f.form->chkbxSaveLog->isChecked());
    QCOMPARE(driver.seen.size(), 0);
    QCOMPARE(f.form->lblLogState->text(), NoLogFileWarning);

    // Records keep coming and are still not logged; the message stays.
    QVERIFY(f.pty.write("A;1;\r\n"));
    // Waiting until the record is displayed ensures it has been received before the log file is
    // checked to be absent.
    QTRY_COMPARE(f.form->mmInput->toPlainText(), QStringLiteral("A;1;"));
    QCOMPARE(f.form->lblLogState->text(), NoLogFileWarning);
    QVERIFY(!QFile::exists(f.logPath()));

    if (cure == QLatin1String("choose")) {
        driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, f.logPath()); };
        QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
        QCOMPARE(f.form->lblLogState->text(), QString());
        QVERIFY(f.pty.write("B;0;\r\n"));
        // The file holds only the record that came after the choice; "A;1;" is not written later.
        QTRY_COMPARE(f.logBytes(), QByteArray("B;0;\r\n"));
    } else {
        QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
        QVERIFY(!f.form->chkbxSaveLog->isChecked());
    }
    QCOMPARE(f.form->lblLogState->text(), QString());
}

void TestLogging::logFailureBelongsToItsFile_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("Save Logdata cleared") << "clear";
    QTest::newRow("Save Logdata cleared and ticked again") << "clear and tick";
    QTest::newRow("another file chosen") << "choose";
}

// A write failure is reported for the file it happened to, so clearing the box or choosing another
// file must take the message away.
void TestLogging::logFailureBelongsToItsFile()
{
    QFETCH(QString, change);
    Fixture f;
    DialogDriver driver;
    const QString folder = f.file(QStringLiteral("gone"));
    const QString lost = folder + QStringLiteral("/log.csv");
    QVERIFY(QDir().mkpath(folder));
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, lost); };
    QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12)); // empty File: the dialog
    QVERIFY(f.form->chkbxSaveLog->isChecked());
    // The folder can go only after the dialog was confirmed into it, and before the link opens, so
    // that the first record already meets the missing folder.
    QVERIFY(QDir(folder).removeRecursively()); // the folder goes away under the panel
    f.openLink();
    QVERIFY(f.pty.write("A;1;\r\n"));
    QTRY_COMPARE(f.form->lblLogState->text(),
                 QStringLiteral("Log not written: %1: No such file or directory (1 record)").arg(lost));

    if (change == QLatin1String("choose")) {
        driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, f.logPath()); };
        QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    } else {
        QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
        QVERIFY(!f.form->chkbxSaveLog->isChecked());
        if (change == QLatin1String("clear and tick"))
            QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
    }
    // Ticking the box again opens no dialog because the field still holds the lost path; only
    // "choose" adds a second one.
    QCOMPARE(driver.seen.size(), change == QLatin1String("choose") ? 2 : 1);
    // No further record has been sent, so ticking again must not bring back the old failure by
    // itself.
    QCOMPARE(f.form->lblLogState->text(), QString());
}

// A message much wider than the window is shortened inside the path, so that the start and the
// reason both stay readable and the layout does not move.
void TestLogging::longPathFailureShowsReason()
{
    Fixture f;
    DialogDriver driver;
    QString path = f.tree.root() + QStringLiteral("/very");
    // Each step adds 5 characters, so the loop ends at 382 to 386, and the 8 of "/log.csv" bring
    // the path to between 390 and 394.
    while (path.size() < 382)
        path += QStringLiteral("/long");
    path += QStringLiteral("/log.csv"); // about 390 characters, in folders that do not exist
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, path); };
    QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
    QCOMPARE(f.form->svLogdata.FileName, path);
    f.openLink();
    QVERIFY(f.pty.write("A;1;\r\n"));

    const QString full = QStringLiteral("Log not written: %1: No such file or directory").arg(path);
    TStatusLabel *state = f.form->lblLogState;
    QTRY_COMPARE(state->text(), full);
    // The tool tip carries the unshortened message, so the full path can still be read.
    QCOMPARE(state->toolTip(), full);
    QTRY_VERIFY(state->shownText() != full); // shortened once the status bar has laid it out
    const QString shown = state->shownText();
    QVERIFY2(shown.startsWith(QStringLiteral("Log not written: ")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral(": No such file or directory")), qPrintable(shown));
    // U+2026 is the ellipsis that stands for the part left out.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(state->fontMetrics().horizontalAdvance(shown) <= state->contentsRect().width());
    // All of it is in the window: the message neither widens it nor leaves its right edge.
    QCOMPARE(f.form->width(), TQuarvel::DesignSize.width());
    // The label's right edge is converted to form coordinates, which makes it comparable with the
    // form's width.
    QVERIFY(state->mapTo(f.form.get(), QPoint(state->width(), 0)).x() <= f.form->width());
    // The link's part keeps room for its own text.
    QCOMPARE(f.form->lblLinkState->shownText(), f.form->lblLinkState->text());
}

QUARVEL_TEST_MAIN(TestLogging)
#include "tst_logging.moc"
