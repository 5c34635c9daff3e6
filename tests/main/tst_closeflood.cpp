// One close request ends the panel while a logged flood comes in, on a real X display, with
// and without a window manager.
//
// The panel runs as a process of its own (this program, started with --panel) on the xcb
// platform of an Xvfb the test starts; the test plays the device on a pseudo-terminal and floods
// it from a thread, asks once for the window to close, and then wants the process gone and the
// log an exact prefix of what was sent.

#include "main/Main.h"
#include "main/TComComboBox.h"
#include "PanelFixture.h"
#include "PanelProcess.h"
#include "PtyPair.h"
#include "Records.h"
#include "StopProcess.h"
#include "TempTree.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include <xcb/xcb.h>

namespace {

// The panel's side: the window on the port "com1" of the given tree, logging to the given
// file. Prints the window's id once it is on the screen and the link is open.
int runPanel(const QStringList &arguments)
{
    TQuarvel form;
    if (const int failed = openLoggingPanel(form, arguments.value(0), arguments.value(1)))
        return failed;
    std::printf("window %llu\n", static_cast<unsigned long long>(form.winId()));
    std::fflush(stdout);
    return QApplication::exec();
}

// The records of the flood, numbered, with lamps that change from record to record.
QByteArray record(qint64 n)
{
    const char *on = (n & 1) ? "1" : "0";
    return QByteArray("R;") + QByteArray::number(n) + ";0;0;0;0;" + on + ";0;0;1;0;0;0;" + on + ";\r\n";
}

// An X connection of the test's own, to find the panel's window and ask it to close.
class XConnection
{
public:
    explicit XConnection(const QByteArray &display) : m_c(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_c) == 0)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~XConnection() { xcb_disconnect(m_c); }
    bool isValid() const { return m_root != 0; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    }

    // The 32-bit values of a property; empty when it is not set.
    QList<quint32> property(xcb_window_t window, const char *name)
    {
        QList<quint32> values;
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, atom(name), XCB_ATOM_ANY, 0, 1024), nullptr);
        if (r && r->format == 32) {
            const auto *v = static_cast<const quint32 *>(xcb_get_property_value(r));
            values = QList<quint32>(v, v + xcb_get_property_value_length(r) / 4);
        }
        free(r);
        return values;
    }

    void sendClientMessage(xcb_window_t to, xcb_window_t about, const char *type, std::initializer_list<quint32> data,
                           uint32_t mask)
    {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = about;
        ev.type = atom(type);
        int i = 0;
        for (quint32 d : data)
            ev.data.data32[i++] = d;
        xcb_send_event(m_c, 0, to, mask, reinterpret_cast<const char *>(&ev));
        xcb_flush(m_c);
    }

private:
    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
};


} // namespace

class TestCloseFlood : public QObject
{
    Q_OBJECT

private slots:
    void oneCloseEndsThePanel_data();
    void oneCloseEndsThePanel();
};

void TestCloseFlood::oneCloseEndsThePanel_data()
{
    QTest::addColumn<bool>("windowManager");
    // How much of the flood is in the log when the close is asked for: the first records, or
    // a flood in full swing.
    QTest::addColumn<qint64>("closeAt");
    // The close was reported lost in about half the runs: five of each make a miss all but
    // sure to show.
    for (int i = 1; i <= 5; ++i) {
        QTest::addRow("no window manager, flood starting, run %d", i) << false << qint64(1);
        QTest::addRow("no window manager, full flood, run %d", i) << false << qint64(200000);
        QTest::addRow("openbox, flood starting, run %d", i) << true << qint64(1);
        QTest::addRow("openbox, full flood, run %d", i) << true << qint64(200000);
    }
}

void TestCloseFlood::oneCloseEndsThePanel()
{
    QFETCH(bool, windowManager);
    QFETCH(qint64, closeAt);

    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                        QStringLiteral("1280x1024x24")});
    if (!xvfb.waitForStarted(10000))
        QSKIP("Xvfb cannot be started");
    auto xvfbStop = qScopeGuard([&] { stopProcess(xvfb); });
    QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine() || xvfb.state() == QProcess::NotRunning, 20000);
    if (!xvfb.canReadLine())
        QSKIP("Xvfb did not start a display");
    const QByteArray display = ':' + xvfb.readLine().trimmed();

    XConnection x(display);
    QVERIFY2(x.isValid(), display.constData());

    PtyPair pty;
    QVERIFY(pty.isValid());
    TempTree tree;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("XAUTHORITY"));
    // libxkbcommon-x11 copies the keymap's names out of the server's reply with strndup(),
    // which stops at the given length: the names are not NUL-terminated there, which strict
    // string checks report as an overflow. Everything else stays as the sanitizer run has it.
    // libdbus, which the xcb platform's desktop integration loads, keeps a buffer to the end of
    // the process; that one library's leaks are not counted.
    if (env.contains(QStringLiteral("ASAN_OPTIONS"))) {
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
        QFile suppressions(tree.path(QStringLiteral("lsan.supp")));
        QVERIFY(suppressions.open(QIODevice::WriteOnly) && suppressions.write("leak:libdbus-1.so\n") > 0);
        env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions.fileName());
    }

    QProcess wm;
    auto wmStop = qScopeGuard([&] { stopProcess(wm); });
    if (windowManager) {
        wm.setProcessEnvironment(env);
        wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(wm.waitForStarted(10000), "openbox cannot be started");
        QTRY_VERIFY_WITH_TIMEOUT(!x.property(x.root(), "_NET_SUPPORTING_WM_CHECK").isEmpty(), 20000);
    }

    tree.link(QStringLiteral("com1"), pty.slavePath());
    const QString logPath = tree.path(QStringLiteral("log.csv"));

    QProcess panel;
    panel.setProcessEnvironment(env);
    QVERIFY(startPanel(panel, {tree.root(), logPath}));
    auto panelStop = qScopeGuard([&] { stopProcess(panel); });
    QTRY_VERIFY_WITH_TIMEOUT(panel.canReadLine() || panel.state() == QProcess::NotRunning, 60000);
    const QList<QByteArray> said = panel.readLine().trimmed().split(' ');
    QCOMPARE(said.size(), 2);
    QCOMPARE(said.front(), QByteArray("window"));
    const xcb_window_t window = said.back().toUInt();
    QVERIFY(window != 0);
    if (windowManager)
        QTRY_VERIFY_WITH_TIMEOUT(x.property(x.root(), "_NET_CLIENT_LIST").contains(window), 20000);

    // The device floods the line until the test is done with it.
    std::atomic<bool> flooding{true};
    std::thread device([&] {
        QByteArray pending;
        qint64 n = 0;
        while (flooding.load()) {
            if (pending.isEmpty()) {
                pending = recordStream(n, n + 200, record);
                n += 200;
            }
            pollfd p{pty.master(), POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t w = ::write(pty.master(), pending.constData(), size_t(pending.size()));
            if (w > 0)
                pending.remove(0, w);
            // Whatever the panel sends (the bare line end that opened the link) is not looked at.
            char discard[256];
            while (::read(pty.master(), discard, sizeof discard) > 0) {
            }
        }
    });
    auto deviceStop = qScopeGuard([&] {
        flooding = false;
        device.join();
    });

    // Once the flood is being logged, one request to close.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(logPath).size() >= closeAt, 60000);
    QVERIFY(panel.state() == QProcess::Running);
    if (windowManager) {
        // As a taskbar or a pager asks: the window manager passes it on as WM_DELETE_WINDOW.
        x.sendClientMessage(x.root(), window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2},
                            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    } else {
        x.sendClientMessage(window, window, "WM_PROTOCOLS", {x.atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME},
                            XCB_EVENT_MASK_NO_EVENT);
    }

    const bool ended = panel.waitForFinished(10000);
    flooding = false;
    QVERIFY2(ended, "the panel is still running 10 s after the close request");
    QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel.exitCode(), 0);

    const QByteArray log = [&] {
        QFile f(logPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(log.size() >= closeAt);
    QVERIFY(log.endsWith('\n'));
    // Record by record, since the stream is endless.
    qint64 at = 0;
    for (qint64 n = 0; at < log.size(); ++n) {
        const QByteArray r = record(n);
        if (QByteArrayView(log).sliced(at).first(std::min<qsizetype>(r.size(), log.size() - at)) != r)
            QFAIL(qPrintable(QStringLiteral("the log differs from what was sent at record %1 (byte %2)").arg(n).arg(at)));
        at += r.size();
    }
}

QUARVEL_PANEL_PROCESS_MAIN(TestCloseFlood, QApplication, runPanel)

#include "tst_closeflood.moc"
