// The panel on an operator's desktop: the program's window on a real X server (Xvfb) with
// openbox, driven through XTest (xdotool) with the server's own key auto-repeat on, checked at
// the device's end of the line and on the screen. What the window system decides - how a held
// key repeats, where the wheel goes, where the focus starts, how large a screen is - is only
// seen here; the offscreen suites send what their authors assume it sends.
//
// The panel runs as a process of its own: this program started with --panel, which starts it
// exactly as the program does (app/main.cpp), on a port tree of the test's, where the test plays
// the device on pseudo-terminals. The panel's side also says, on its standard output, which
// dialogs and boxes open and, when asked on its standard input, where a control is on the screen
// and which control has the focus: what an operator sees at a glance.

#include "Main.h"
#include "PanelProcess.h"
#include "PanelWindow.h"
#include "PtyPair.h"
#include "StartGeometry.h"
#include "TempTree.h"
#include "XDesktop.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTest>
#include <QTextBlock>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {

// The panel's side: the program's start on the given port tree.
int runPanel(const QStringList &arguments)
{
    TQuarvel form;
    usePortTree(form, arguments.value(0));
    showOnScreen(form);

    const auto say = [](const QString &line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    // Every dialog and box as it opens.
    class ShowWatch : public QObject
    {
    public:
        std::function<void(const QString &)> say;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show && qobject_cast<QDialog *>(watched))
                say(QStringLiteral("shown ") + QString::fromLatin1(watched->metaObject()->className()));
            return false;
        }
    } watch;
    watch.say = say;
    qApp->installEventFilter(&watch);

    // Questions, one a line: "where NAME" (the part of the control on the screen, as x y w h,
    // or "none"), "frame" (the window with its frame), "focus", "bottomline NAME" (the line at the
    // bottom edge of a text area).
    QSocketNotifier questions(0, QSocketNotifier::Read);
    QObject::connect(&questions, &QSocketNotifier::activated, &form, [&] {
        char line[256];
        if (!std::fgets(line, sizeof line, stdin)) {
            questions.setEnabled(false);
            return;
        }
        const QStringList words = QString::fromLocal8Bit(line).trimmed().split(QLatin1Char(' '));
        if (words.value(0) == QLatin1String("where")) {
            QWidget *w = words.value(1) == form.objectName() ? &form : form.findChild<QWidget *>(words.value(1));
            // The window is all of it; a control, what its parents leave in view.
            const QRect seen = !w || !w->isVisible() ? QRect() : w->isWindow() ? w->rect() : w->visibleRegion().boundingRect();
            if (seen.isEmpty()) {
                say(QStringLiteral("at %1 none").arg(words.value(1)));
            } else {
                const QPoint at = w->mapToGlobal(seen.topLeft());
                say(QStringLiteral("at %1 %2 %3 %4 %5").arg(words.value(1)).arg(at.x()).arg(at.y()).arg(seen.width()).arg(seen.height()));
            }
        } else if (words.value(0) == QLatin1String("frame")) {
            const QRect f = form.frameGeometry();
            say(QStringLiteral("frame %1 %2 %3 %4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height()));
        } else if (words.value(0) == QLatin1String("bottomline")) {
            // The line the text area shows at its bottom edge (the last one, when the text ends
            // above it).
            auto *edit = form.findChild<QPlainTextEdit *>(words.value(1));
            const QString line = !edit ? QStringLiteral("<none>")
                                       : edit->cursorForPosition(QPoint(4, edit->viewport()->height() - 2)).block().text();
            say(QStringLiteral("bottomline [%1]").arg(line)); // bracketed: the line may be empty
        } else if (words.value(0) == QLatin1String("focus")) {
            QWidget *focus = QApplication::focusWidget();
            say(QStringLiteral("focus ") + (focus ? focus->objectName() : QStringLiteral("<none>")));
        }
    });
    say(QStringLiteral("window %1").arg(form.winId()));
    return QApplication::exec();
}

// The panel as a process on a desktop, and what it says.
class Panel
{
public:
    Panel(const XDesktop &desktop, const QString &root)
    {
        m_process.setProcessEnvironment(desktop.environment());
        startPanel(m_process, {root});
    }
    ~Panel() { stopProcess(m_process); }

    // The next line that starts with `word`, skipping others (kept for said()).
    std::optional<QString> next(const QString &word, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
                m_said << line;
                if (line.startsWith(word + QLatin1Char(' ')))
                    return line.mid(word.size() + 1);
            }
            if (deadline.hasExpired() || m_process.state() != QProcess::Running)
                return std::nullopt;
            m_process.waitForReadyRead(50);
        }
    }
    std::optional<QString> ask(const QString &question, const QString &answer)
    {
        m_process.write(question.toLocal8Bit() + '\n');
        return next(answer);
    }
    // The control's part on the screen; empty when none of it shows.
    QRect where(const QString &name)
    {
        const QStringList w = ask(QStringLiteral("where ") + name, QStringLiteral("at")).value_or(QString()).split(QLatin1Char(' '));
        if (w.size() != 5)
            return {};
        return {w[1].toInt(), w[2].toInt(), w[3].toInt(), w[4].toInt()};
    }
    QString bottomLine(const QString &name)
    {
        const QString said = ask(QStringLiteral("bottomline ") + name, QStringLiteral("bottomline")).value_or(QString());
        return said.size() >= 2 ? said.mid(1, said.size() - 2) : QString();
    }
    QString focus() { return ask(QStringLiteral("focus"), QStringLiteral("focus")).value_or(QString()); }
    QRect frame()
    {
        const QStringList f = ask(QStringLiteral("frame"), QStringLiteral("frame")).value_or(QString()).split(QLatin1Char(' '));
        return f.size() == 4 ? QRect(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt()) : QRect();
    }
    // How many windows of `className` opened so far.
    int shown(const QString &className)
    {
        while (m_process.canReadLine())
            m_said << QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return int(m_said.count(QStringLiteral("shown ") + className));
    }

private:
    QProcess m_process;
    QStringList m_said;
};

QString centreOf(const QRect &r, int coordinate)
{
    return QString::number(coordinate == 0 ? r.center().x() : r.center().y());
}

// Everything a case needs: the desktop, the port tree with "com1" (and more) on lines the test
// plays the device on, the panel on it with its window up.
struct Session
{
    XDesktop desktop;
    TempTree tree;
    std::map<QString, std::unique_ptr<PtyPair>> lines;
    std::unique_ptr<Panel> panel;
    QString window;

    Session(QSize screen, const QStringList &ports) : desktop(screen)
    {
        for (const QString &name : ports) {
            lines[name] = std::make_unique<PtyPair>();
            tree.link(name, lines[name]->slavePath());
        }
    }
    // Starts the panel and waits for its window to be the active one.
    bool start()
    {
        if (!desktop.isReady()) {
            qWarning("the desktop did not come up on %s", desktop.display().constData());
            return false;
        }
        panel = std::make_unique<Panel>(desktop, tree.root());
        window = panel->next(QStringLiteral("window")).value_or(QString());
        if (window.isEmpty()) {
            qWarning("the panel showed no window");
            return false;
        }
        // Mapped, framed and given the focus by the window manager, as on a desktop.
        QDeadlineTimer deadline(30000);
        while (desktop.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed() != window.toLatin1()) {
            if (deadline.hasExpired()) {
                qWarning("the panel's window %s never became the active one", qPrintable(window));
                return false;
            }
            desktop.xdotool({QStringLiteral("windowactivate"), window});
            QTest::qWait(100);
        }
        return true;
    }
    bool click(const QString &control)
    {
        const QRect r = panel->where(control);
        return !r.isEmpty()
               && desktop.xdotool({QStringLiteral("mousemove"), centreOf(r, 0), centreOf(r, 1), QStringLiteral("click"), QStringLiteral("1")});
    }
    bool key(const QString &keys) { return desktop.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), keys}); }
    bool type(const QString &text) { return desktop.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text}); }
    // Holds the key for `ms`: the X server repeats it meanwhile.
    bool hold(const QString &key, int ms)
    {
        if (!desktop.xdotool({QStringLiteral("keydown"), key}))
            return false;
        QTest::qWait(ms); // the length of the hold, not a wait for anything
        return desktop.xdotool({QStringLiteral("keyup"), key});
    }
    // Whatever the device is sent until `expected` has come, and for a while after it, in which a
    // repeat would long have followed.
    QByteArray received(const QString &port, const QByteArray &expected)
    {
        PtyPair &line = *lines.at(port);
        QByteArray got = line.read(expected.size(), 15000);
        got += line.read(1 << 16, 1500);
        return got;
    }
};

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void heldKey_data();
    void heldKey();
    void focusStartsInOutput();
    void wheelOverInterfaceListMovesNothing();
    void smallScreen_data();
    void smallScreen();
    void receiveAreaFollowsThroughResizes_data();
    void receiveAreaFollowsThroughResizes();
};

void TestDesktop::heldKey_data()
{
    QTest::addColumn<QString>("control"); // where the focus is put, with Tab from a click
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("port");       // false: com1 names no device, a send fails
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("window");  // the dialog or box that opens, once; empty: none
    const QByteArray start("START\r\n");
    QTest::newRow("Enter in Output sends once") << "edtOutput" << "Return" << true << start << "";
    QTest::newRow("Enter on Send sends once") << "btnSend" << "Return" << true << start << "";
    QTest::newRow("Space on Send sends once") << "btnSend" << "space" << true << start << "";
    QTest::newRow("Enter on the folder button: one dialog, left open") << "btnFile" << "Return" << true << QByteArray() << "QFileDialog";
    QTest::newRow("Space on the folder button: one dialog") << "btnFile" << "space" << true << QByteArray() << "QFileDialog";
    QTest::newRow("Enter in Output, no port: one error box") << "edtOutput" << "Return" << false << QByteArray() << "QMessageBox";
}

void TestDesktop::heldKey()
{
    QFETCH(QString, control);
    QFETCH(QString, key);
    QFETCH(bool, port);
    QFETCH(QByteArray, sent);
    QFETCH(QString, window);
    Session s({1280, 1024}, port ? QStringList{QStringLiteral("com1")} : QStringList{QStringLiteral("com2")});
    QVERIFY2(s.start(), "no desktop or no panel window");

    // The command, then the focus where the key is held: the field before it, then Tab.
    QVERIFY(s.click(QStringLiteral("edtOutput")));
    QVERIFY(s.type(QStringLiteral("START")));
    if (control == QLatin1String("btnSend")) {
        QVERIFY(s.key(QStringLiteral("Tab")));
    } else if (control == QLatin1String("btnFile")) {
        QVERIFY(s.click(QStringLiteral("edtLogfilename")));
        QVERIFY(s.type(s.tree.path(QStringLiteral("held"))));
        QVERIFY(s.key(QStringLiteral("Tab")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(s.panel->focus(), control, 15000);

    QVERIFY(s.hold(key, 2000));
    if (port) {
        QCOMPARE(s.received(QStringLiteral("com1"), sent), sent);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(s.panel->shown(window), 1, 15000);
    }
    if (!window.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(s.panel->shown(window), 1, 15000);
        // Open still, unanswered: the operator reads it.
        QTest::qWait(1000);
        QCOMPARE(s.panel->shown(window), 1);
        QVERIFY(s.panel->focus() != control);
    } else {
        QCOMPARE(s.panel->shown(QStringLiteral("QMessageBox")), 0);
        QCOMPARE(s.panel->shown(QStringLiteral("QFileDialog")), 0);
    }
    // No file was chosen or made by a repeat answering the dialog.
    QCOMPARE(QDir(s.tree.root()).entryList(QDir::Files), QStringList());
}

// The first thing a newcomer does: type a command and press Enter. It goes to the device.
void TestDesktop::focusStartsInOutput()
{
    Session s({1280, 1024}, {QStringLiteral("com1")});
    QVERIFY2(s.start(), "no desktop or no panel window");
    QTRY_COMPARE_WITH_TIMEOUT(s.panel->focus(), QStringLiteral("edtOutput"), 15000); // once activation reaches it
    QVERIFY(s.type(QStringLiteral("GetLog")));
    QVERIFY(s.key(QStringLiteral("Return")));
    QCOMPARE(s.received(QStringLiteral("com1"), "GetLog\r\n"), QByteArray("GetLog\r\n"));
}

// A wheel notch over the closed Interface list on its way elsewhere leaves a working link where
// it is.
void TestDesktop::wheelOverInterfaceListMovesNothing()
{
    Session s({1280, 1024}, {QStringLiteral("com1"), QStringLiteral("com2")});
    QVERIFY2(s.start(), "no desktop or no panel window");
    QVERIFY(s.click(QStringLiteral("edtOutput")));
    QVERIFY(s.type(QStringLiteral("GetLog")));
    QVERIFY(s.key(QStringLiteral("Return")));
    QCOMPARE(s.received(QStringLiteral("com1"), "GetLog\r\n"), QByteArray("GetLog\r\n"));

    const QRect list = s.panel->where(QStringLiteral("ActComPort1"));
    QVERIFY(!list.isEmpty());
    QVERIFY(s.desktop.xdotool({QStringLiteral("mousemove"), centreOf(list, 0), centreOf(list, 1), QStringLiteral("click"), QStringLiteral("5")}));
    QVERIFY(s.desktop.xdotool({QStringLiteral("click"), QStringLiteral("5")}));
    QTRY_COMPARE_WITH_TIMEOUT(s.panel->focus(), QStringLiteral("edtOutput"), 15000); // the wheel left it there
    QVERIFY(s.key(QStringLiteral("Return")));
    QCOMPARE(s.received(QStringLiteral("com1"), "GetLog\r\n"), QByteArray("GetLog\r\n"));
    QCOMPARE(s.received(QStringLiteral("com2"), QByteArray()), QByteArray());
    QCOMPARE(s.panel->shown(QStringLiteral("QMessageBox")), 0);
}

void TestDesktop::smallScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("800x480") << QSize(800, 480);
    QTest::newRow("1024x600") << QSize(1024, 600);
    QTest::newRow("1280x1024: the design size") << QSize(1280, 1024);
}

// The window fits the screen, title bar and close button included, and every control can be
// reached and used with the mouse.
void TestDesktop::smallScreen()
{
    QFETCH(QSize, screen);
    Session s(screen, {QStringLiteral("com1")});
    QVERIFY2(s.start(), "no desktop or no panel window");
    // The window manager frames the window a moment after it appears; the panel then places it
    // again with its frame.
    QRect frame;
    QTRY_VERIFY2_WITH_TIMEOUT(QRect(QPoint(), screen).contains(frame = s.panel->frame()),
                              qPrintable(QStringLiteral("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())),
                              15000);
    if (screen.height() >= 768) {
        const QRect panel = s.panel->where(QStringLiteral("Quarvel"));
        QCOMPARE(panel.size(), TQuarvel::DesignSize); // on a large screen nothing changed
    }

    // The controls as far from the window's top left as they go. Each is brought into view the
    // way an operator does it, with the wheel over an empty part of the window (down, then
    // right), and clicked.
    const QRect inside = s.panel->where(QStringLiteral("Quarvel"));
    const QString spotX = QString::number(inside.left() + 8), spotY = QString::number(inside.top() + inside.height() / 2);
    int dialogs = 0;
    for (const QString &control : {QStringLiteral("chkbxSaveLog"), QStringLiteral("edtLogfilename"), QStringLiteral("btnDeleteInput"),
                                   QStringLiteral("btnFile")}) {
        QRect r = s.panel->where(control);
        for (int notch = 0; notch < 40 && (r.width() < 8 || r.height() < 8); ++notch) {
            QVERIFY(s.desktop.xdotool({QStringLiteral("mousemove"), spotX, spotY, QStringLiteral("click"),
                                       notch < 20 ? QStringLiteral("5") : QStringLiteral("7")}));
            r = s.panel->where(control);
        }
        QVERIFY2(r.width() >= 8 && r.height() >= 8, qPrintable(control));
        QVERIFY2(QRect(QPoint(), screen).contains(r.center()), qPrintable(control));
        QVERIFY(s.click(control));
        // The folder button, and "Save Logdata" with File empty, ask for the file.
        if (control == QLatin1String("btnFile") || control == QLatin1String("chkbxSaveLog")) {
            ++dialogs;
            QTRY_COMPARE_WITH_TIMEOUT(s.panel->shown(QStringLiteral("QFileDialog")), dialogs, 15000);
            QTRY_COMPARE_WITH_TIMEOUT(s.panel->focus(), QStringLiteral("fileNameEdit"), 15000); // the dialog has the keys
            QVERIFY(s.key(QStringLiteral("Escape")));
        }
        if (control != QLatin1String("btnFile"))
            QTRY_COMPARE_WITH_TIMEOUT(s.panel->focus(), control, 15000);
    }
    // What the screen shows where the folder button is: its glyph, not the desktop.
    const QRect button = s.panel->where(QStringLiteral("btnFile"));
    const QImage shot = s.desktop.screenshot();
    QVERIFY(!shot.isNull());
    int dark = 0;
    for (int y = button.top(); y <= button.bottom(); ++y)
        for (int x = button.left(); x <= button.right(); ++x)
            dark += qGray(shot.pixel(x, y)) < 128;
    QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
}

void TestDesktop::receiveAreaFollowsThroughResizes_data()
{
    // Each step: "size W H" (the window's inside, asked of the window manager as xdotool
    // does), "maximise" or "restore" (a double click on the title bar, as openbox has it).
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("made shorter") << QStringList{"size 998 560"};
    QTest::newRow("made shorter, then back") << QStringList{"size 998 560", "size 998 639"};
    QTest::newRow("maximised and restored") << QStringList{"maximise", "restore"};
    QTest::newRow("made taller, then shorter") << QStringList{"size 998 800", "size 998 500"};
}

// At the bottom, records coming in once a second: whatever the window's size does, each new
// record shows at the bottom of the receive area, and no mark says that lines came below.
void TestDesktop::receiveAreaFollowsThroughResizes()
{
    QFETCH(QStringList, steps);
    Session s({1280, 1024}, {QStringLiteral("com1")});
    QVERIFY2(s.start(), "no desktop or no panel window");
    QVERIFY(s.click(QStringLiteral("edtOutput")));
    QVERIFY(s.type(QStringLiteral("GetLog")));
    QVERIFY(s.key(QStringLiteral("Return"))); // opens the link
    QCOMPARE(s.received(QStringLiteral("com1"), "GetLog\r\n"), QByteArray("GetLog\r\n"));

    PtyPair &device = *s.lines.at(QStringLiteral("com1"));
    int record = 0;
    // A record, and the view showing it at its bottom with no mark.
    const auto newestShown = [&] {
        const QString text = QStringLiteral("record %1").arg(++record);
        if (!device.write(text.toLatin1() + "\r\n"))
            return false;
        QDeadlineTimer deadline(15000);
        QString seen;
        while ((seen = s.panel->bottomLine(QStringLiteral("mmInput"))) != text && !deadline.hasExpired())
            QTest::qWait(100);
        if (seen != text)
            qWarning("after %s the view's bottom line is \"%s\"", qPrintable(text), qPrintable(seen));
        return seen == text && s.panel->where(QStringLiteral("btnNewLinesBelow")).isEmpty();
    };
    // More lines than the area shows, then to the bottom as the operator goes there.
    for (int i = 0; i < 40; ++i)
        QVERIFY(device.write(QStringLiteral("filler %1\r\n").arg(i).toLatin1()));
    QVERIFY(newestShown());
    QVERIFY(s.click(QStringLiteral("mmInput")));
    QVERIFY(s.key(QStringLiteral("ctrl+End")));
    QVERIFY(newestShown());

    for (const QString &step : std::as_const(steps)) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QSize before = s.panel->where(QStringLiteral("Quarvel")).size();
        std::function<bool(QSize)> done;
        if (words[0] == QLatin1String("size")) {
            QVERIFY(s.desktop.xdotool({QStringLiteral("windowsize"), s.window, words[1], words[2]}));
            const QSize wanted(words[1].toInt(), words[2].toInt());
            done = [wanted](QSize now) { return now == wanted; };
        } else {
            const QRect frame = s.panel->frame();
            const QRect inside = s.panel->where(QStringLiteral("Quarvel"));
            QVERIFY(inside.top() > frame.top()); // a title bar to click
            QVERIFY(s.desktop.xdotool({QStringLiteral("mousemove"), QString::number(frame.left() + frame.width() / 3),
                                       QString::number((frame.top() + inside.top()) / 2), QStringLiteral("click"),
                                       QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")}));
            done = words[0] == QLatin1String("maximise") ? std::function<bool(QSize)>([before](QSize now) { return now.height() > before.height(); })
                                                        : std::function<bool(QSize)>([](QSize now) { return now == TQuarvel::DesignSize; });
        }
        QTRY_VERIFY2_WITH_TIMEOUT(done(s.panel->where(QStringLiteral("Quarvel")).size()), qPrintable(step), 15000);
        QVERIFY2(newestShown(), qPrintable(step));
        QVERIFY2(newestShown(), qPrintable(step)); // and the next one
    }
}

QUARVEL_PANEL_PROCESS_MAIN(TestDesktop, QCoreApplication, runPanel)

#include "tst_desktop.moc"
