// The log file dialog behind the folder button and "Save Logdata": what it creates, keeps and
// remembers, and what the status bar says while no file is chosen.

#include "DialogDriver.h"
#include "ErrorBoxWatcher.h"
#include "main/Main.h"
#include "main/status/ErrorReport.h"
#include "PanelFixture.h"
#include "serial/TComPort.h"

#include <QCheckBox>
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
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using Fixture = PanelFixture;

namespace {

// The names the dialog lists in its folder, once its listing has settled on `expected`.
QStringList listedNames(QFileDialog *dialog, const QStringList &expected)
{
    // The lookup relies on the object name that Qt's own widget dialog gives its file list. A
    // native platform dialog has no child widgets, so the pointer would be null there.
    auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    QStringList names;
    // The dialog's file model reads the folder in the background and delivers rows through events,
    // so one look may find the list empty or still under the old filter. After 10 s the last names
    // seen are returned anyway, and the caller's comparison then shows what differed.
    QDeadlineTimer deadline(10000);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        names.clear();
        // Rows are counted under the view's root index, which is the folder on show; the model's
        // top level would give the file system's roots instead.
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            names << view->model()->index(row, 0, view->rootIndex()).data().toString();
        // Sorting makes the result independent of the view's order, so `expected` has to be sorted
        // too, or the loop runs to its deadline.
        names.sort();
    } while (names != expected && !deadline.hasExpired());
    return names;
}

// Compared as a whole with the label text, so it has to match the panel's wording character for
// character.
const QString NoLogFileWarning = QStringLiteral("Save Logdata is on, but no log file is chosen: use the folder button");

} // namespace

// Each test builds its own fixture and driver, so no chosen file or remembered filter passes from
// one to the next. The driver is set up before the click, because the dialog is answered while the
// click is still being handled: the checks right after it count on the dialog being closed again.
class TestLogDialog : public QObject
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
    void filterSwitchKeepsName_data();
    void filterSwitchKeepsName();
    void noLogFileSaysSo_data();
    void noLogFileSaysSo();
    void nameTypedInDialog_data();
    void nameTypedInDialog();
    void folderInFileOpensThere();
    void noFolderInFileOpensInDocuments_data();
    void noFolderInFileOpensInDocuments();
};

void TestLogDialog::newFileCreatedAtOnce()
{
    // Covers the first choice of a file that does not exist: the dialog's opening state first,
    // then the file on disk and the two places that hold its name.
    Fixture f;
    DialogDriver driver;
    const QString path = f.file(QStringLiteral("new.csv"));
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, path); };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);

    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen[0].title, QStringLiteral("Quarvel-Control"));
    QCOMPARE(driver.seen[0].filters, QStringList({"CSV Logdaten (*.csv)", "Any file (*.*)"}));
    QCOMPARE(driver.seen[0].selectedFilter, QStringLiteral("CSV Logdaten (*.csv)"));
    QCOMPARE(driver.seen[0].proposed, QString()); // File is empty: the operator types a name
    // Fixture::contents() gives "<no file>" for a missing file, so an empty result proves that the
    // file exists and holds nothing.
    QCOMPARE(Fixture::contents(path), QByteArray()); // created empty, before any record
    QCOMPARE(f.form->edtLogfilename->text(), QDir::toNativeSeparators(path));
    QCOMPARE(f.form->svLogdata.FileName, QDir::toNativeSeparators(path));
}

void TestLogDialog::existingFileKeptAndAppended()
{
    Fixture f;
    // The old content is one whole record and half a line. The first shows that choosing the file
    // does not truncate it, the second that the next record starts a line of its own.
    const QString path = f.file(QStringLiteral("old.csv"));
    {
        // The inner scope closes the file, which flushes the text to disk before the panel looks
        // at it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("X;1;\r\nno line end");
    }
    DialogDriver driver;
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, path); };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QCOMPARE(Fixture::contents(path), QByteArray("X;1;\r\nno line end"));

    // Without a position QTest clicks the middle of the widget, which may lie beyond the box and
    // its label, where a check box ignores clicks. The point near the left edge hits the box
    // itself.
    QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12)); // a file is chosen: no dialog
    QVERIFY(f.form->chkbxSaveLog->isChecked());
    QCOMPARE(driver.seen.size(), 1);
#ifndef Q_OS_WIN // the device played on a pseudo-terminal
    // The link is opened only after the box is ticked, so the record cannot arrive before logging
    // is on.
    f.openLink();
    QVERIFY(f.pty.write("A;0;\r\n"));
    // Kept as it was; the half line it ends with gets its line end, so the record is not glued on.
    QTRY_COMPARE(Fixture::contents(path), QByteArray("X;1;\r\nno line end\r\nA;0;\r\n"));
#endif
}

void TestLogDialog::cancelChangesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("empty field") << "" << "";
    // With the CSV filter selected a bare name is proposed with its extension: "data" becomes
    // "data.csv", while the next row must not become "data.csv.csv".
    QTest::newRow("plain name") << "data" << "data.csv";
    QTest::newRow("name with .csv is not grown") << "data.csv" << "data.csv";
}

void TestLogDialog::cancelChangesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, proposed);
    Fixture f;
    DialogDriver driver; // cancels
    f.form->edtLogfilename->setText(field);
    // The second round finds the same proposal as the first, which shows that a cancelled dialog
    // left nothing behind, neither the grown name in File nor a chosen file.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
        QCOMPARE(driver.seen.size(), round + 1);
        QCOMPARE(driver.seen[round].proposed, proposed);
        QCOMPARE(f.form->edtLogfilename->text(), field);
        // Text in File is not yet a chosen log file: FileName stays empty until a dialog is
        // confirmed.
        QCOMPARE(f.form->svLogdata.FileName, QString());
    }

    // With a confirmed name, a later cancel keeps it.
    const QString path = f.file(QStringLiteral("kept.csv"));
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, path); };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    // With no action set the driver cancels the dialog, as in the first two rounds.
    driver.act = nullptr;
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QCOMPARE(driver.seen.last().proposed, QFileInfo(path).fileName()); // shown in its folder
    QCOMPARE(f.form->svLogdata.FileName, QDir::toNativeSeparators(path));
    QCOMPARE(f.form->edtLogfilename->text(), QDir::toNativeSeparators(path));
}

void TestLogDialog::filterRemembered()
{
    Fixture f;
    DialogDriver driver;
    const QString anyFile = QStringLiteral("Any file (*.*)");
    const QString csv = QStringLiteral("CSV Logdaten (*.csv)");
    // Confirmed under "Any file", so "a.log" is a fitting name and this filter is the one to be
    // remembered.
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, f.file(QStringLiteral("a.log")), anyFile); };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    // Picks the other filter and then cancels. The driver notes the state a dialog opens with, so
    // this switch could show at the earliest in the third dialog.
    driver.act = [&](QFileDialog *d) {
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

void TestLogDialog::saveLogClickWithEmptyField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<bool>("ticked");
    // The three rows separate the two conditions: the dialog depends on File being empty, and the
    // tick survives unless that dialog is cancelled.
    QTest::newRow("empty field, cancel: box cleared again") << "" << false << 1 << false;
    QTest::newRow("empty field, confirm: box stays ticked") << "" << true << 1 << true;
    QTest::newRow("field not empty: no dialog") << "something" << false << 0 << true;
}

void TestLogDialog::saveLogClickWithEmptyField()
{
    QFETCH(QString, field);
    QFETCH(bool, confirm);
    // The second half sends keys to QApplication::focusWidget(), which is null while no window of
    // the program is active; hence the active fixture.
    Fixture f({.active = true});
    DialogDriver driver;
    if (confirm)
        driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, f.file(QStringLiteral("box.csv"))); };
    f.form->edtLogfilename->setText(field);
    QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
    // QTEST needs the same type on both sides: the column is an int, while size() gives a
    // qsizetype.
    QTEST(int(driver.seen.size()), "dialogs");
    QTEST(f.form->chkbxSaveLog->isChecked(), "ticked");

    // Toggling with the keyboard never opens the dialog, even with the File field empty.
    clickAndEmpty(f.form->edtLogfilename);
    tabTo(f.form->chkbxSaveLog);
    // The rows come here with 0 or 1 dialogs seen and with the box ticked or not, so the key press
    // is judged against the state just before it. This covers ticking as well as clearing.
    const qsizetype before = driver.seen.size();
    const bool wasTicked = f.form->chkbxSaveLog->isChecked();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(f.form->chkbxSaveLog->isChecked(), !wasTicked);
    QCOMPARE(driver.seen.size(), before);
}

void TestLogDialog::receptionGoesOnWhileDialogOpen()
{
#ifdef Q_OS_WIN
    QSKIP("plays the device on a pseudo-terminal: POSIX only");
#else
    Fixture f;
    f.openLink();
    // Ticked so that the panel polls the device, which gives the test traffic in both directions
    // to watch.
    QTest::mouseClick(f.form->chkbxLogdata, Qt::LeftButton);
    QVERIFY(f.form->chkbxLogdata->isChecked());
    f.form->tmrLogData->setInterval(50); // the test's own cycle: a whole second is too slow here
    bool shown = false;
    QByteArray polled;
    DialogDriver driver;
    // Runs while the dialog is open, so whatever the loop sees was received or sent behind it. The
    // loop ends once the record is on show and a poll has gone out, or after 10 s, when the checks
    // after the click report what was lacking.
    driver.act = [&](QFileDialog *d) {
        f.pty.write("A;1;\r\n");
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && !(shown && polled.contains("GetLog\r\n"))) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            shown = f.form->mmInput->toPlainText() == QStringLiteral("A;1;");
            // Collected over all passes, because one read may bring only part of a "GetLog" line.
            polled += f.pty.readAvailable();
        }
        // Rejected in either case, as the click below does not return before the dialog is closed.
        d->reject();
    };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QVERIFY(shown);
    // Stricter than the loop's condition: the poll has to be the first thing the panel sent, with
    // nothing before it.
    QVERIFY(polled.startsWith("GetLog\r\n"));
#endif
}

void TestLogDialog::leavingFileFieldSetsStartFolder()
{
    Fixture f({.active = true});
    DialogDriver driver;
    QTest::mouseClick(f.form->edtLogfilename, Qt::LeftButton);
    // The trailing slash makes the text a folder without a file name. Keys go to whatever has the
    // focus, as an operator's would, so the click before has to put it in File.
    QTest::keyClicks(QApplication::focusWidget(), f.tree.root() + QStringLiteral("/"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Makes sure that the Tab did leave the field, since leaving it is what sets the start folder.
    QVERIFY(QApplication::focusWidget() != f.form->edtLogfilename);
    QCOMPARE(f.form->svLogdata.InitialDir, f.tree.root());
    QCOMPARE(f.form->svLogdata.FileName, QString()); // where records go did not move
}

void TestLogDialog::filterSwitchKeepsName_data()
{
    QTest::addColumn<QString>("typed"); // into the dialog's name field; empty: the proposed name
    QTest::addColumn<QList<int>>("keys"); // on the filter list
    // One entry for each key, so a name changed by the first switch and restored by the second
    // would still be noticed.
    QTest::addColumn<QStringList>("names"); // in the name field after each key
    QTest::addColumn<QStringList>("listed"); // under the last filter
    const QList<int> down{Qt::Key_Down};
    const QList<int> downUp{Qt::Key_Down, Qt::Key_Up};
    // In a save dialog Qt may swap the name's extension for that of the newly selected filter; the
    // rows require the name to stay as it was through each switch. The listed names are in sorted
    // order, as listedNames() returns them.
    QTest::newRow("CSV to Any file") << "" << down << QStringList{"data.csv"}
                                     << QStringList{"a.csv", "noext", "x.txt"};
    QTest::newRow("typed .txt, Any file and back") << "notes.txt" << downUp << QStringList{"notes.txt", "notes.txt"}
                                                   << QStringList{"a.csv"};
    QTest::newRow("typed without extension, Any file") << "plain" << down << QStringList{"plain"}
                                                       << QStringList{"a.csv", "noext", "x.txt"};
}

void TestLogDialog::filterSwitchKeepsName()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, listed);
    Fixture f({.active = true});
    // A folder of its own, so that the dialog lists just the three files made below.
    const QString folder = f.file(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(folder));
    for (const char *name : {"a.csv", "x.txt", "noext"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QTest::mouseClick(f.form->edtLogfilename, Qt::LeftButton);
    // Gives the dialog both its folder and its name: it opens in "logs" and proposes "data.csv".
    QTest::keyClicks(QApplication::focusWidget(), folder + QStringLiteral("/data"));

    DialogDriver driver;
    QStringList names;
    QStringList seenListed;
    driver.act = [&](QFileDialog *d) {
        auto *nameEdit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *types = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        if (!typed.isEmpty()) {
            // Selected first so that the typed text replaces the proposed name; otherwise it would
            // be added to it.
            nameEdit->selectAll();
            QTest::keyClicks(nameEdit, typed);
        }
        for (int key : keys) {
            // On the closed list an arrow key moves the selection by one: Down goes from CSV to
            // "Any file", Up goes back.
            QTest::keyClick(types, Qt::Key(key));
            names << nameEdit->text();
        }
        seenListed = listedNames(d, listed);
        d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save)->click();
    };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QTEST(names, "names");
    QCOMPARE(seenListed, listed);

    // The file chosen is the name as typed; the next dialog proposes it as File then reads.
    const QString chosen = folder + QLatin1Char('/') + names.constLast();
    QCOMPARE(f.form->svLogdata.FileName, QDir::toNativeSeparators(chosen));
    // The file is there as soon as the dialog is confirmed; no record has been received in this
    // test.
    QVERIFY(QFile::exists(chosen));
    driver.act = nullptr;
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QCOMPARE(driver.seen.size(), 2);
    const QString proposed = QFileInfo(chosen).fileName();
    // File now holds the chosen path, and the CSV extension is added to a name without it: "plain"
    // is proposed as "plain.csv" and "notes.txt" as "notes.txt.csv", while "data.csv" stays. This
    // holds even where the file was confirmed under "Any file".
    QCOMPARE(driver.seen[1].proposed, proposed.endsWith(QLatin1String(".csv")) ? proposed : proposed + ".csv");
}

void TestLogDialog::noLogFileSaysSo_data()
{
    QTest::addColumn<QString>("tick");  // how the box gets ticked without a log file
    QTest::addColumn<QString>("cure");  // how the message goes
    // The rows cross two ways of ticking the box without a dialog with two ways of ending the
    // message.
    QTest::newRow("Space, then a file chosen") << "space" << "choose";
    QTest::newRow("Space, then the box cleared") << "space" << "clear";
    QTest::newRow("path typed and box clicked, then a file chosen") << "click" << "choose";
    QTest::newRow("path typed and box clicked, then the box cleared") << "click" << "clear";
}

void TestLogDialog::noLogFileSaysSo()
{
#ifdef Q_OS_WIN
    QSKIP("plays the device on a pseudo-terminal: POSIX only");
#else
    QFETCH(QString, tick);
    QFETCH(QString, cure);
    Fixture f({.active = true});
    DialogDriver driver;
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    f.openLink();
    if (tick == QLatin1String("space")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // from the receive area on
        // Tabs on until the box has the focus, so the test does not depend on how many fields lie
        // between.
        while (QApplication::focusWidget() != f.form->chkbxSaveLog)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    } else {
        QTest::mouseClick(f.form->edtLogfilename, Qt::LeftButton);
        // A path in File keeps the box from opening the dialog, yet typing it chooses no file, so
        // this way too ends in the warning.
        QTest::keyClicks(QApplication::focusWidget(), f.logPath());
        QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
    }
    QVERIFY(f.form->chkbxSaveLog->isChecked());
    QCOMPARE(driver.seen.size(), 0);
    // Checked before any record is sent: the ticking alone brings the message up.
    QCOMPARE(f.form->lblLogState->text(), NoLogFileWarning);

    // Records keep coming and are still not logged; the message stays.
    QVERIFY(f.pty.write("A;1;\r\n"));
    // Once the record is on show it has been through reception, so the two checks after it cannot
    // pass merely by being early.
    QTRY_COMPARE(f.form->mmInput->toPlainText(), QStringLiteral("A;1;"));
    QCOMPARE(f.form->lblLogState->text(), NoLogFileWarning);
    // In the "click" rows this very path stands in File, so its absence shows that typed text
    // alone is not logged to.
    QVERIFY(!QFile::exists(f.logPath()));

    if (cure == QLatin1String("choose")) {
        driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, f.logPath()); };
        QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
        QVERIFY2(f.logStateFine(), qPrintable(f.form->lblLogState->text()));
        QVERIFY(f.pty.write("B;0;\r\n"));
        // Only the second record is in the file: the one that came while no file was chosen is not
        // written afterwards.
        QTRY_COMPARE(f.logBytes(), QByteArray("B;0;\r\n"));
    } else {
        QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
        QVERIFY(!f.form->chkbxSaveLog->isChecked());
    }
    QVERIFY2(f.logStateFine(), qPrintable(f.form->lblLogState->text()));
#endif
}

void TestLogDialog::nameTypedInDialog_data()
{
    QTest::addColumn<bool>("byBox"); // opened by clicking Save Logdata, else by the folder button
    QTest::addColumn<bool>("anyFile"); // "Any file (*.*)" chosen before typing
    QTest::addColumn<QString>("typed"); // into the dialog's name field, then Enter
    QTest::addColumn<QString>("made"); // the file chosen and created; empty: none
    // Under the CSV filter a name without extension gets ".csv"; one that has an extension, in
    // whatever case, is left alone. Under "Any file" nothing is added.
    QTest::newRow("folder button, name without extension") << false << false << "run" << "run.csv";
    QTest::newRow("Save Logdata, name without extension") << true << false << "run" << "run.csv";
    QTest::newRow("other extension kept") << false << false << "run.txt" << "run.txt";
    QTest::newRow("upper-case extension kept") << false << false << "Run.CSV" << "Run.CSV";
    QTest::newRow("Any file: name as typed") << false << true << "run" << "run";
    QTest::newRow("folder button, Enter on an empty name") << false << false << "" << "";
    QTest::newRow("Save Logdata, Enter on an empty name") << true << false << "" << "";
}

void TestLogDialog::nameTypedInDialog()
{
    QFETCH(bool, byBox);
    QFETCH(bool, anyFile);
    QFETCH(QString, typed);
    QFETCH(QString, made);
    Fixture f({.active = true});
    const QString folder = f.file(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(folder));
    // Set directly while File stays empty, so the dialog has a known folder but no name to
    // propose.
    f.form->svLogdata.InitialDir = folder; // the folder the operator went to before
    QCOMPARE(f.form->edtLogfilename->text(), QString());

    DialogDriver driver;
    bool stayedOpen = false;
    driver.act = [&](QFileDialog *d) {
        auto *nameEdit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (anyFile)
            QTest::keyClick(d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")), Qt::Key_Down);
        QTest::keyClicks(nameEdit, typed);
        QTest::keyClick(nameEdit, Qt::Key_Return);
        // Lets the events left by the Return key run before visibility is read.
        QCoreApplication::processEvents();
        stayedOpen = d->isVisible();
        // A dialog that is still open did not accept the name. It has to be closed here, or the
        // click that opened it would never return.
        if (stayedOpen)
            d->reject(); // nothing to confirm: the operator gives up
    };
    if (byBox)
        QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
    else
        QTest::mouseClick(f.form->btnFile, Qt::LeftButton);

    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen[0].proposed, QString()); // File is empty: nothing proposed
    QCOMPARE(driver.seen[0].folder, folder);
    // Hidden and system entries are included because a file named just ".csv", made from an empty
    // name, would otherwise be left out of the listing on systems where a leading dot hides it.
    const QStringList inFolder = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (made.isEmpty()) {
        QVERIFY(stayedOpen);
        QCOMPARE(inFolder, QStringList());
        QCOMPARE(f.form->svLogdata.FileName, QString());
        QCOMPARE(f.form->edtLogfilename->text(), QString());
        // Also holds when the box opened the dialog: giving up takes its tick back.
        QVERIFY(!f.form->chkbxSaveLog->isChecked());
        return;
    }
    QVERIFY(!stayedOpen);
    QCOMPARE(inFolder, QStringList{made});
    const QString path = folder + QLatin1Char('/') + made;
    QCOMPARE(f.form->svLogdata.FileName, QDir::toNativeSeparators(path));
    QCOMPARE(f.form->edtLogfilename->text(), QDir::toNativeSeparators(path));
    // The tick follows the way the dialog was opened: choosing a file with the folder button does
    // not turn logging on.
    QCOMPARE(f.form->chkbxSaveLog->isChecked(), byBox);
}

void TestLogDialog::folderInFileOpensThere()
{
    // A folder typed in File and the folder button clicked at once (a click on it leaves the
    // focus in File): the dialog opens in that folder with no name, not with ".csv".
    Fixture f({.active = true});
    const QString folder = f.file(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(folder));
    QTest::mouseClick(f.form->edtLogfilename, Qt::LeftButton);
    // No Tab follows, so the panel has to take the folder from the text as it stands when the
    // button is clicked.
    QTest::keyClicks(QApplication::focusWidget(), folder + QStringLiteral("/"));
    DialogDriver driver; // cancels
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen[0].proposed, QString());
    QCOMPARE(driver.seen[0].folder, folder);
    // Looking at a folder and cancelling must leave no file in it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QCOMPARE(f.form->svLogdata.FileName, QString());
}

void TestLogDialog::noFolderInFileOpensInDocuments_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("empty File") << "";
    // "shaker" has no folder part, so it has to lead to the same place as an empty field.
    QTest::newRow("a name without a folder, left with Tab") << "shaker";
}

void TestLogDialog::noFolderInFileOpensInDocuments()
{
    // On Windows the panel starts in its program folder, where a standard user may not write:
    // a File field that names no folder opens the dialog in the user's Documents. Elsewhere it
    // opens where the panel was started.
    QFETCH(QString, field);
    Fixture f({.active = true});
    QTest::mouseClick(f.form->edtLogfilename, Qt::LeftButton);
    // For the empty row this types nothing, and the Tab leaves an untouched field.
    QTest::keyClicks(QApplication::focusWidget(), field);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // the starting folder is taken from File
    DialogDriver driver; // cancels
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QCOMPARE(driver.seen.size(), 1);
#ifdef Q_OS_WIN
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#else
    const QString expected = QDir::currentPath();
#endif
    // Both paths are normalised, so a trailing or doubled slash does not count as a difference.
    QCOMPARE(QDir::cleanPath(driver.seen[0].folder), QDir::cleanPath(expected));
}

// The Q_OBJECT class is defined in this .cpp, so its moc output is included right after; without
// it the class's meta-object would be missing at link time.
QUARVEL_TEST_MAIN(TestLogDialog)
#include "tst_logdialog.moc"
