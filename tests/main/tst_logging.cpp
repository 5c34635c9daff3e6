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
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Answers the log file dialog like an operator: notes what it proposes, then does `act`.
class DialogDriver : public QObject
{
public:
    struct Seen
    {
        QString title;
        QStringList filters;
        QString selectedFilter;
        QString proposed;
    };
    std::function<void(QFileDialog *)> act;
    QList<Seen> seen;

    DialogDriver()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
                    continue;
                dialog->setProperty("answered", true);
                auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                seen.append({dialog->windowTitle(), dialog->nameFilters(), dialog->selectedNameFilter(),
                             nameEdit ? nameEdit->text() : QString()});
                if (act)
                    act(dialog);
                else
                    dialog->reject();
            }
        });
        m_timer.start(10);
    }

    // Types a name into the dialog and saves, as with the keyboard.
    static void typeAndSave(QFileDialog *dialog, const QString &name, const QString &filter = QString())
    {
        if (!filter.isEmpty())
            dialog->selectNameFilter(filter);
        auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        nameEdit->setText(name);
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        buttons->button(QDialogButtonBox::Save)->click();
    }

private:
    QTimer m_timer;
};

} // namespace

using Fixture = PanelFixture;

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
};

void TestLogging::newFileCreatedAtOnce()
{
    Fixture f;
    DialogDriver driver;
    const QString path = f.file(QStringLiteral("new.csv"));
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, path); };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);

    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen[0].title, QStringLiteral("Quarvel-Control"));
    QCOMPARE(driver.seen[0].filters, QStringList({"CSV Logdaten (*.csv)", "Any file (*.*)"}));
    QCOMPARE(driver.seen[0].selectedFilter, QStringLiteral("CSV Logdaten (*.csv)"));
    QCOMPARE(driver.seen[0].proposed, QStringLiteral(".csv"));
    QCOMPARE(Fixture::contents(path), QByteArray()); // created empty, before any record
    QCOMPARE(f.form->edtLogfilename->text(), path);
    QCOMPARE(f.form->svLogdata.FileName, path);
}

void TestLogging::existingFileKeptAndAppended()
{
    Fixture f;
    const QString path = f.file(QStringLiteral("old.csv"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("X;1;\r\nno line end");
    }
    DialogDriver driver;
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, path); };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QCOMPARE(Fixture::contents(path), QByteArray("X;1;\r\nno line end"));

    f.form->chkbxSaveLog->setChecked(true);
    f.openLink();
    QVERIFY(f.pty.write("A;0;\r\n"));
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
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
        QCOMPARE(driver.seen.size(), round + 1);
        QCOMPARE(driver.seen[round].proposed, proposed);
        QCOMPARE(f.form->edtLogfilename->text(), field);
        QCOMPARE(f.form->svLogdata.FileName, QString());
    }

    // With a confirmed name, a later cancel keeps it.
    const QString path = f.file(QStringLiteral("kept.csv"));
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, path); };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    driver.act = nullptr;
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
    QCOMPARE(driver.seen.last().proposed, QFileInfo(path).fileName()); // shown in its folder
    QCOMPARE(f.form->svLogdata.FileName, path);
    QCOMPARE(f.form->edtLogfilename->text(), path);
}

void TestLogging::filterRemembered()
{
    Fixture f;
    DialogDriver driver;
    const QString anyFile = QStringLiteral("Any file (*.*)");
    const QString csv = QStringLiteral("CSV Logdaten (*.csv)");
    driver.act = [&](QFileDialog *d) { DialogDriver::typeAndSave(d, f.file(QStringLiteral("a.log")), anyFile); };
    QTest::mouseClick(f.form->btnFile, Qt::LeftButton);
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
    QTest::mouseClick(f.form->chkbxSaveLog, Qt::LeftButton, {}, QPoint(8, 12));
    QTEST(int(driver.seen.size()), "dialogs");
    QTEST(f.form->chkbxSaveLog->isChecked(), "ticked");

    // Toggling with the keyboard never opens the dialog.
    f.form->edtLogfilename->clear();
    f.form->chkbxSaveLog->setFocus();
    const qsizetype before = driver.seen.size();
    QTest::keyClick(f.form->chkbxSaveLog, Qt::Key_Space);
    QCOMPARE(driver.seen.size(), before);
}

void TestLogging::receptionGoesOnWhileDialogOpen()
{
    Fixture f;
    f.openLink();
    f.form->chkbxLogdata->setChecked(true);
    f.form->tmrLogData->setInterval(50);
    bool shown = false;
    QByteArray polled;
    DialogDriver driver;
    driver.act = [&](QFileDialog *d) {
        f.pty.write("A;1;\r\n");
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && !(shown && polled.contains("GetLog\r\n"))) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            shown = f.form->mmInput->toPlainText() == QStringLiteral("A;1;");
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
    f.form->edtOutput->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.form->svLogdata.InitialDir, f.tree.root());
    QCOMPARE(f.form->svLogdata.FileName, QString()); // where records go did not move
}

void TestLogging::pollingNeedsOpenLinkAndTick()
{
    Fixture f;
    QSignalSpy ticks(f.form->tmrLogData, &QTimer::timeout);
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

void TestLogging::cycleFieldKeys()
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

QUARVEL_TEST_MAIN(TestLogging)
#include "tst_logging.moc"
