// Keys held down: a key's auto-repeat presses a focused button once, sends from Output once,
// and never reaches a window that the press opened (the log file dialog, an error box).

#include "ErrorBoxWatcher.h"
#include "HeldKey.h"
#include "main/Main.h"
#include "main/status/ErrorReport.h"
#include "PanelFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <utility>

Q_DECLARE_METATYPE(HeldKey::Repeats)

namespace {

// The modal windows open now, by kind.
QStringList openModalWindows()
{
    QStringList open;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isModal())
            continue;
        if (qobject_cast<QFileDialog *>(w))
            open << QStringLiteral("file dialog");
        else if (qobject_cast<QMessageBox *>(w))
            open << QStringLiteral("error box");
        else
            open << QString::fromLatin1(w->metaObject()->className());
    }
    return open;
}

// Counts every dialog and error box that opens, and closes those still open once the key is
// up, as the operator would next.
class CloseAfterRelease : public QObject
{
public:
    explicit CloseAfterRelease(const HeldKey &key) : m_key(key)
    {
        qApp->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_key.released())
                return;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || !w->isModal())
                    continue;
                if (auto *box = qobject_cast<QMessageBox *>(w))
                    box->button(QMessageBox::Ok)->click();
                else if (auto *dialog = qobject_cast<QDialog *>(w))
                    dialog->reject();
            }
        });
        m_timer.start(20);
    }
    int opened = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QDialog *>(watched))
            ++opened;
        return false;
    }

private:
    const HeldKey &m_key;
    QTimer m_timer;
};

} // namespace

class TestHeldKeys : public QObject
{
    Q_OBJECT

private slots:
    void heldKey_data();
    void heldKey();
};

void TestHeldKeys::heldKey_data()
{
    QTest::addColumn<QString>("control");      // where the focus is when the key goes down
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("port");           // false: com1 names no device, a send fails
    QTest::addColumn<QByteArray>("sent");      // what reaches the device in all
    QTest::addColumn<int>("presses");         // clicks or toggles of the control; -1: a field
    QTest::addColumn<QStringList>("openAtRelease");
    QTest::addColumn<int>("opened");          // dialogs and boxes opened in all
    QTest::addColumn<HeldKey::Repeats>("repeats");

    const QByteArray start("START\r\n");
    const QStringList none;
    const QStringList dialog{QStringLiteral("file dialog")};
    const QStringList box{QStringLiteral("error box")};
    const int enter = Qt::Key_Return;
    const int space = Qt::Key_Space;
    // Every case as X11 sends the repeats (unmarked release and press of one instant) and as
    // they come marked (Windows, and X11 now and then).
    for (const auto &[repeats, as] : {std::pair{HeldKey::Repeats::X11, "X11"}, {HeldKey::Repeats::Marked, "marked"}}) {
        const auto row = [as](const char *name) -> QTestData & { return QTest::addRow("%s, repeats %s", name, as); };
        row("Enter on Send sends once") << "btnSend" << enter << true << start << 1 << none << 0 << repeats;
        row("Space on Send sends once") << "btnSend" << space << true << start << 1 << none << 0 << repeats;
        row("Enter on Send, no port: the error box stays")
            << "btnSend" << enter << false << QByteArray() << 1 << box << 1 << repeats;
        row("Space on Send, no port: one error box, on release")
            << "btnSend" << space << false << QByteArray() << 1 << none << 1 << repeats;
        row("Enter in Output sends once") << "edtOutput" << enter << true << start << -1 << none << 0 << repeats;
        row("Space in Output types spaces") << "edtOutput" << space << true << QByteArray() << -1 << none << 0 << repeats;
        row("Enter in Output, no port: the error box stays")
            << "edtOutput" << enter << false << QByteArray() << -1 << box << 1 << repeats;
        row("Enter on Clear Input clears once") << "btnDeleteInput" << enter << true << QByteArray() << 1 << none << 0 << repeats;
        row("Space on Clear Input clears once") << "btnDeleteInput" << space << true << QByteArray() << 1 << none << 0 << repeats;
        row("Enter on the folder button: the dialog stays, no file made")
            << "btnFile" << enter << true << QByteArray() << 1 << dialog << 1 << repeats;
        row("Space on the folder button: one dialog, on release")
            << "btnFile" << space << true << QByteArray() << 1 << none << 1 << repeats;
        row("Space on Get Logdata ticks once") << "chkbxLogdata" << space << true << QByteArray() << 1 << none << 0 << repeats;
        row("Enter on Get Logdata does nothing") << "chkbxLogdata" << enter << true << QByteArray() << 0 << none << 0 << repeats;
    }
}

void TestHeldKeys::heldKey()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(bool, port);
    QFETCH(QByteArray, sent);
    QFETCH(int, presses);
    QFETCH(HeldKey::Repeats, repeats);
#ifdef Q_OS_WIN
    if (!port || !sent.isEmpty())
        QSKIP("sends to a device played on a pseudo-terminal: POSIX only");
    PanelFixture f({.active = true});
#else
    PanelFixture f({.ownCom1 = port, .active = true});
#endif
    TQuarvel &form = *f.form;
    form.edtOutput->setText(QStringLiteral("START"));
    form.mmInput->setPlainText(QStringLiteral("old line"));
    // Whatever the dialog would take goes to the test's folder, never elsewhere.
    const QString proposed = f.file(QStringLiteral("held"));
    form.edtLogfilename->setText(proposed);
    auto *focus = form.findChild<QWidget *>(control);
    QVERIFY(focus);
    tabTo(focus);
    const QString outputBefore = form.edtOutput->text();

    auto *button = qobject_cast<QAbstractButton *>(focus);
    std::unique_ptr<QSignalSpy> pressed;
    if (button)
        pressed = std::make_unique<QSignalSpy>(button, button->isCheckable() ? &QAbstractButton::toggled
                                                                              : &QAbstractButton::clicked);
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    HeldKey held(form.windowHandle(), Qt::Key(key), text, 20, repeats);
    QStringList openAtRelease;
    held.beforeRelease = [&] { openAtRelease = openModalWindows(); };
    CloseAfterRelease closer(held);
    held.start();
    QTRY_VERIFY_WITH_TIMEOUT(held.released(), 20000);
    QTRY_COMPARE(openModalWindows(), QStringList());

    QTEST(openAtRelease, "openAtRelease");
    QTEST(closer.opened, "opened");
    if (pressed)
        QCOMPARE(int(pressed->count()), presses);
#ifndef Q_OS_WIN
    if (port) {
        // Everything sent has gone out by now; a second copy would follow it at once.
        QCOMPARE(f.pty.read(sent.size() + 1, sent.isEmpty() ? 300 : 1000), sent);
    }
#endif
    QCOMPARE(form.mmInput->toPlainText().isEmpty(), control == QLatin1String("btnDeleteInput"));
    // Nothing was chosen or made in the dialog: a repeat did not answer it.
    QCOMPARE(form.svLogdata.FileName, QString());
    QVERIFY(!QFile::exists(proposed + QStringLiteral(".csv")));
    QVERIFY(!QFile::exists(f.file(QStringLiteral(".csv"))));
    QCOMPARE(form.edtLogfilename->text(), proposed);
    if (control == QLatin1String("edtOutput") && key == Qt::Key_Space)
        QCOMPARE(form.edtOutput->text(), outputBefore + QString(21, QLatin1Char(' '))); // a repeat types
    else
        QCOMPARE(form.edtOutput->text(), outputBefore);
}

QUARVEL_TEST_MAIN(TestHeldKeys)
#include "tst_heldkeys.moc"
