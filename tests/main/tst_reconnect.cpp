// The panel left polling and logging when the line drops: how each kind of outage ends, seen
// as the operator sees it (status bar, the notice in the window, error boxes, the Interface
// list, the log file) and as the device sees it (polls); and a line that drops again and again.

#include "device/LineFormat.h"
#include "ErrorBoxWatcher.h"
#include "main/lamps/LampStrip.h"
#include "main/Main.h"
#include "main/status/ErrorReport.h"
#include "main/status/LinkNotice.h"
#include "main/TComComboBox.h"
#include "PanelFixture.h"
#include "PortPlug.h"
#include "ProcessCpu.h"
#include "PtyPair.h"
#include "serial/LinkKeeper.h"
#include "serial/TComPort.h"
#include "TempTree.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>

#include <memory>
#include <optional>

namespace {

enum class Outage {
    SameName,
    WhileBoxOpen,
    BusyThenFree,
    ByIdMoved,
    RenumberedWhileBusy,
    OtherAdapterFirst,
    OperatorPicksOther,
    OperatorSends,
};

QByteArray record(int n)
{
    return "LOG;0;0;0;0;0;0;0;0;0;0;0;0;0;1;" + QByteArray::number(n) + ";\r\n";
}

// What the log holds for records first..last, written by the log's own line format.
QByteArray logged(int first, int last)
{
    QByteArray out;
    for (int n = first; n <= last; ++n)
        LineFormat::appendLogLine(out, record(n).chopped(1));
    return out;
}

QMessageBox *openBox()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

int visibleTopLevels()
{
    const QWidgetList all = QApplication::topLevelWidgets();
    return int(std::count_if(all.cbegin(), all.cend(), [](QWidget *w) { return w->isVisible(); }));
}

int visibleNotices()
{
    const QWidgetList all = QApplication::allWidgets();
    return int(std::count_if(all.cbegin(), all.cend(),
                             [](QWidget *w) { return qobject_cast<LinkNotice *>(w) && w->isVisible(); }));
}

const UsbAdapter Shaker{.serial = QStringLiteral("QS1-0042")};

// The panel on a port tree with the line "com1" and a second line "ttyB". For the outages of a
// USB adapter the line is the adapter's node instead ("ttyUSB0", "ttyH2v0"), known to sysfs
// and also reached by a stable name.
struct Panel : PanelFixture
{
    PtyPair &other;
    const Outage how;
    const QString firstName;
    QString name;
    QString byId;
    QStringList events;
    PortPlug plug{tree, pty};

    static QString lineName(Outage how)
    {
        switch (how) {
        case Outage::ByIdMoved:
        case Outage::OtherAdapterFirst:
            return QStringLiteral("ttyUSB0");
        case Outage::RenumberedWhileBusy:
            return QStringLiteral("ttyH2v0");
        default:
            return QStringLiteral("com1");
        }
    }
    bool usbAdapter() const { return firstName != QLatin1String("com1"); }

    explicit Panel(Outage outage)
        : PanelFixture({.extraPorts = {QStringLiteral("ttyB")}, .ownCom1 = false, .windowLater = true, .active = true}),
          other(port(QStringLiteral("ttyB"))),
          how(outage),
          firstName(lineName(outage)),
          name(firstName)
    {
        if (usbAdapter())
            tree.link(QStringLiteral("com1"), other.slavePath());
        plug.publish(name, usbAdapter() ? std::optional(Shaker) : std::nullopt);
        if (usbAdapter()) {
            QDir(tree.root()).mkpath(QStringLiteral("dev/serial/by-id"));
            byId = tree.path(QStringLiteral("dev/serial/by-id/usb-Quarvel_Shaker_QS1-if00-port0"));
            QFile::link(QStringLiteral("../../") + name, byId);
        }
        openWindow([this](TQuarvel &window) {
            window.linkKeeper->eventSink = [this](const QString &line) { events << line; };
        });
        logTo(logPath());
    }
    // The window goes before the lines it is on and the events it reports to.
    ~Panel() { form.reset(); }

    QString status() const { return form->lblLinkState->text(); }
    LinkNotice *notice() const { return form->linkNotice; }
    QByteArray log() const { return logBytes(); }

    // The device goes: its node first (udev removes it, or it stays dead while held), then the
    // line hangs up.
    void unplug()
    {
        QCOMPARE(plug.name(), name);
        QVERIFY(plug.unplug());
        if (how == Outage::ByIdMoved) {
            // A regular file stands for the held, dead node: it opens, and is no tty.
            QFile dead(tree.path(QStringLiteral("dead-node")));
            dead.open(QIODevice::WriteOnly);
            QFile::link(dead.fileName(), tree.path(QStringLiteral("dev/") + name));
        } else if (usbAdapter()) {
            QFile::remove(byId);
        }
    }
    void plugIn(const QString &as) { QVERIFY(plug.plugIn(as)); }
};

} // namespace

class TestReconnect : public QObject
{
    Q_OBJECT

private slots:
    void outage_data();
    void outage();
    void flappingLine_data();
    void flappingLine();
    void noticePutAway();
    void noticeForLineNotWaitedFor();
};

void TestReconnect::outage_data()
{
    QTest::addColumn<Outage>("how");
    QTest::newRow("hang-up, the same name returns") << Outage::SameName;
    QTest::newRow("returns while an error box of the operator's is open") << Outage::WhileBoxOpen;
    QTest::newRow("returns busy (another holder), later free") << Outage::BusyThenFree;
    QTest::newRow("by-id name moved to a new node") << Outage::ByIdMoved;
    QTest::newRow("renumbered adapter, busy at first under its new node") << Outage::RenumberedWhileBusy;
    QTest::newRow("another adapter under the name first") << Outage::OtherAdapterFirst;
    QTest::newRow("never returns, the operator picks another port") << Outage::OperatorPicksOther;
    QTest::newRow("never returns, the operator sends") << Outage::OperatorSends;
}

// The line drops; while the panel waits, the operator leaves the Log Cycle field empty and gets
// the error box of that mistake. The device comes back as soon as the box shows. The box's own
// loop holds the test's waits until it closes, so the device is brought back and the box
// answered from inside that loop, where timers run for the panel as well.
static void returnWhileBoxOpen(Panel &p)
{
    p.unplug();
    QTRY_VERIFY(p.form->linkKeeper->isWaiting());
    QVERIFY(!openBox()); // the drop itself opens none
    QString boxText;
    bool backWhileOpen = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (boxText.isEmpty()) {
            if (QMessageBox *box = openBox()) {
                boxText = box->text();
                p.plugIn(p.name);
            }
        } else if (p.form->ComPort1->Connected()) {
            driver.stop();
            QMessageBox *box = openBox();
            backWhileOpen = box != nullptr;
            if (box)
                box->button(QMessageBox::Ok)->click();
        }
    });
    driver.start(10);
    clickAndEmpty(p.form->edtLogCyle);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY_WITH_TIMEOUT(!driver.isActive(), 15000);
    QCOMPARE(boxText, QStringLiteral("'' ist kein gültiger Integerwert."));
    QVERIFY(backWhileOpen);
    QTRY_VERIFY(!openBox());
}

static bool lampsMarked(const Panel &p)
{
    const auto lamps = {p.form->led1, p.form->led2, p.form->led3, p.form->led4};
    return std::all_of(lamps.begin(), lamps.end(), [](TShape *lamp) { return lamp->stale(); });
}

// The device goes and stays away until a fallback retry has failed: the status bar says why
// and since when, and the wait costs next to no CPU.
static void waitThroughFirstRetry(Panel &p)
{
    const qint64 cpuBefore = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    p.unplug();
    QTRY_VERIFY(p.form->linkKeeper->isWaiting());
    const QRegularExpression waiting(
        QStringLiteral(R"(^%1 · closed · waiting since \d\d:\d\d:\d\d · ReadFile function failed \(Error: 5\)$)").arg(p.name));
    QVERIFY2(waiting.match(p.status()).hasMatch(), qPrintable(p.status()));
    // Told inside the window, not in a box: the status bar's words and what the panel does.
    QVERIFY(!openBox());
    QCOMPARE(visibleTopLevels(), 1);
    QVERIFY(p.notice()->isVisible());
    QCOMPARE(p.notice()->stateText(), p.status());
    QVERIFY2(p.notice()->actionText().contains(QStringLiteral("takes it back by itself")),
             qPrintable(p.notice()->actionText()));
    // The lamps keep the device's last word, marked as not current.
    QCOMPARE(p.lamps(), QStringLiteral("0010"));
    QVERIFY(lampsMarked(p));
    QVERIFY2(p.form->led3->accessibleName().startsWith(QStringLiteral("3 Ready for operation: on, no link since ")),
             qPrintable(p.form->led3->accessibleName()));
    QTRY_VERIFY_WITH_TIMEOUT(p.form->linkKeeper->attempts() >= 1, 10000);
    const qint64 cpuWaiting = processCpuMs() - cpuBefore;
    QVERIFY2(cpuWaiting < 300, qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpuWaiting).arg(wall.elapsed())));
    QVERIFY2(waiting.match(p.status()).hasMatch(), qPrintable(p.status()));
}

void TestReconnect::outage()
{
    QFETCH(Outage, how);
    Panel p(how);
    std::optional<ErrorBoxWatcher> watcher;
    if (how != Outage::WhileBoxOpen)
        watcher.emplace();
    if (p.usbAdapter())
        choosePort(*p.form, p.name);

    p.send(QString()); // the operator opens the link
    QCOMPARE(p.pty.read(2), QByteArray("\r\n"));
    pollEvery(*p.form, QStringLiteral("1"));
    QCOMPARE(p.pty.read(8), QByteArray("GetLog\r\n"));
    QVERIFY(p.pty.write(record(1) + record(2) + record(3)));
    QTRY_COMPARE(p.log(), logged(1, 3));

    if (how == Outage::WhileBoxOpen)
        returnWhileBoxOpen(p);
    else
        waitThroughFirstRetry(p);
    if (QTest::currentTestFailed())
        return;

    switch (how) {
    case Outage::OperatorPicksOther:
        choosePort(*p.form, QStringLiteral("ttyB"));
        QVERIFY(!p.form->linkKeeper->isWaiting());
        QVERIFY2(p.status().startsWith(QStringLiteral("ttyB · closed")) && !p.status().contains(QStringLiteral("waiting")),
                 qPrintable(p.status()));
        QVERIFY(p.events.constLast().endsWith(QStringLiteral("com1: waiting given up: the operator chose ttyB")));
        p.plugIn(p.name);
        QTest::qWait(LinkKeeper::RetryMs + 500); // nothing may happen: give it the chance
        QVERIFY(!p.form->ComPort1->Connected());
        QCOMPARE(p.other.readAvailable(), QByteArray()); // polling opens no port
        QVERIFY(!p.notice()->isVisible()); // the story of the old line is over
        QCOMPARE(watcher->texts(), QStringList());
        return;
    case Outage::OperatorSends: {
        p.send(QStringLiteral("hello"));
        // The operator's own send gets its box, as ever; the device is still waited for, and
        // the status bar says so rather than advising another port.
        QTRY_COMPARE(watcher->texts(), QStringList{"Unable to open com port (Error: 2)"});
        QVERIFY(p.form->linkKeeper->isWaiting());
        QVERIFY2(p.status().startsWith(QStringLiteral("com1 · closed · waiting since ")), qPrintable(p.status()));
        QVERIFY(!p.status().contains(QStringLiteral("Interface list")));
        QVERIFY(!p.events.constLast().contains(QStringLiteral("waiting given up")));
        p.plugIn(p.name);
        QTRY_VERIFY_WITH_TIMEOUT(p.form->ComPort1->Connected(), 10000); // taken back by itself
        QVERIFY(!p.form->linkKeeper->isWaiting());
        p.send(QStringLiteral("hello"));
        QByteArray got; // the polls go on beside it
        QTRY_VERIFY((got += p.pty.readAvailable()).contains("hello\r\n"));
        QCOMPARE(watcher->reports.size(), 1);
        return;
    }
    case Outage::SameName:
        p.plugIn(p.name);
        break;
    case Outage::WhileBoxOpen:
        break; // already back
    case Outage::BusyThenFree: {
        p.pty.renew();
        auto holder = std::make_unique<TComPort>(); // another program got there first
        holder->setPort(p.pty.slavePath());
        holder->Open();
        QVERIFY(p.tree.link(p.name, p.pty.slavePath()));
        QTRY_VERIFY_WITH_TIMEOUT(
            p.status().endsWith(QStringLiteral(" · another program holds the port: Unable to open com port (Error: 16)")),
            10000);
        QVERIFY(p.form->linkKeeper->isWaiting());
        holder.reset();
        break;
    }
    case Outage::ByIdMoved:
        p.plugIn(QStringLiteral("ttyUSB1"));
        QVERIFY(QFile::remove(p.byId));
        QVERIFY(QFile::link(QStringLiteral("../../ttyUSB1"), p.byId));
        p.name = QStringLiteral("ttyUSB1");
        break;
    case Outage::RenumberedWhileBusy: {
        // The adapter returns under a new node, which a modem prober holds for a while.
        p.pty.renew();
        UniqueFd prober = p.pty.holdSlave();
        QVERIFY(prober.valid());
        p.name = QStringLiteral("ttyH2v1");
        QVERIFY(p.tree.addUsbTty(p.name, Shaker));
        QVERIFY(p.tree.link(p.name, p.pty.slavePath()));
        QVERIFY(QFile::link(QStringLiteral("../../ttyH2v1"), p.byId));
        QTRY_VERIFY_WITH_TIMEOUT(
            p.status().endsWith(QStringLiteral(" · another program holds the port: Unable to open com port (Error: 16)")),
            10000);
        QVERIFY2(p.status().startsWith(QStringLiteral("ttyH2v1 · closed · waiting since ")), qPrintable(p.status()));
        QVERIFY(p.form->linkKeeper->isWaiting());
        break; // the prober lets go
    }
    case Outage::OtherAdapterFirst: {
        // Another adapter is given the node's name; it is named, and neither opened nor polled.
        PtyPair stranger;
        const QString strangerById = p.tree.path(QStringLiteral("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KX3Y2-if00-port0"));
        QVERIFY(p.tree.addUsbTty(p.name, {.serial = QStringLiteral("A10KX3Y2")}));
        QVERIFY(p.tree.link(p.name, stranger.slavePath()));
        QVERIFY(QFile::link(QStringLiteral("../../ttyUSB0"), strangerById));
        const QString why = QStringLiteral("ttyUSB0 is now another device: 0403:6001 serial A10KX3Y2");
        QTRY_VERIFY_WITH_TIMEOUT(p.status().endsWith(QStringLiteral(" · ") + why), 10000);
        QVERIFY2(p.status().startsWith(QStringLiteral("ttyUSB0 · closed · waiting since ")), qPrintable(p.status()));
        const int attempts = p.form->linkKeeper->attempts();
        QTRY_VERIFY_WITH_TIMEOUT(p.form->linkKeeper->attempts() > attempts, 10000);
        QVERIFY(!p.form->ComPort1->Connected());
        QCOMPARE(stranger.readAvailable(), QByteArray());
        QCOMPARE(p.events.filter(QStringLiteral(" ttyUSB0: waiting: ") + why).size(), 1);

        // It goes, and the shaker's adapter comes back under the name.
        QVERIFY(QFile::remove(strangerById));
        QVERIFY(QFile::remove(p.tree.path(QStringLiteral("dev/ttyUSB0"))));
        QVERIFY(p.tree.removeUsbTty(p.name));
        p.plugIn(p.name);
        QVERIFY(QFile::link(QStringLiteral("../../ttyUSB0"), p.byId));
        break;
    }
    }

    QTRY_VERIFY_WITH_TIMEOUT(p.form->ComPort1->Connected(), 10000);
    QCOMPARE(p.form->ComPort1->Port(), p.name);
    QCOMPARE(p.form->ActComPort1->Text(), p.name);
    QCOMPARE(p.pty.read(8), QByteArray("GetLog\r\n")); // polls resume without a send
    const QRegularExpression back(QStringLiteral(R"(^%1 · 9600 8N1 · open · back at \d\d:\d\d:\d\d after \d+ s$)").arg(p.name));
    QVERIFY2(back.match(p.status()).hasMatch(), qPrintable(p.status()));
    QVERIFY(p.notice()->isVisible());
    QCOMPARE(p.notice()->stateText(), p.status());

    QVERIFY(p.pty.write(record(4) + record(5)));
    QVERIFY(p.pty.write(record(6)));
    QTRY_COMPARE(p.log(), logged(1, 6)); // logging goes on, in order, nothing twice
    QVERIFY(!lampsMarked(p)); // current again
    if (watcher)
        QCOMPARE(watcher->texts(), QStringList()); // a drop opens no box
    // The journal says when it came back, and under which name if another.
    const QString backEvent = p.name == p.firstName
                                  ? QStringLiteral(R"( %1: link back after \d+ s$)").arg(p.name)
                                  : QStringLiteral(R"( %1: link back after \d+ s, the adapter of %2 under a new name$)").arg(p.name, p.firstName);
    QVERIFY2(QRegularExpression(backEvent).match(p.events.constLast()).hasMatch(), qPrintable(p.events.join('\n')));
}

void TestReconnect::flappingLine_data()
{
    QTest::addColumn<int>("drops");
    QTest::addColumn<bool>("fast"); // dropped again as soon as it is back, without a word on it
    QTest::newRow("one drop") << 1 << false;
    QTest::newRow("ten drops, the device speaking in between") << 10 << false;
    QTest::newRow("a hundred drops, each as soon as the line is back") << 100 << true;
}

// A loose connector: the line drops and returns again and again. The window stays the only one
// open (no box per drop), with one notice that says how many drops there were, and the operator
// who types STOP in Output and presses Enter during the storm reaches the device.
void TestReconnect::flappingLine()
{
    QFETCH(int, drops);
    QFETCH(bool, fast);
    Panel p(Outage::SameName);
    ErrorBoxWatcher watcher; // answers, and counts, any box that opens
    p.openLink();
    tabTo(p.form->edtOutput);

    int mostTopLevels = 0;
    int mostNotices = 0;
    const auto look = [&] {
        mostTopLevels = std::max(mostTopLevels, visibleTopLevels());
        mostNotices = std::max(mostNotices, visibleNotices());
    };
    QTimer lookout; // also between the test's steps, while the panel's events run
    connect(&lookout, &QTimer::timeout, look);
    lookout.start(1);

    const int stopAfter = (drops + 1) / 2;
    for (int drop = 1; drop <= drops; ++drop) {
        p.unplug();
        QTRY_VERIFY_WITH_TIMEOUT(p.form->linkKeeper->isWaiting() && p.form->linkKeeper->drops() == drop, 10000);
        look();
        p.plugIn(p.name);
        QTRY_VERIFY_WITH_TIMEOUT(p.form->ComPort1->Connected(), 10000);
        look();
        if (!fast) { // the device speaks while the line is up
            QVERIFY(p.pty.write(record(drop)));
            QTRY_VERIFY(p.form->mmInput->toPlainText().endsWith(QString::fromLatin1(record(drop).chopped(2))));
        }
        if (drop == stopAfter) {
            // The keys go wherever the focus is; it must still be in Output.
            QCOMPARE(QApplication::focusWidget(), p.form->edtOutput);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("STOP"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(p.pty.read(6), QByteArray("STOP\r\n"));
        }
    }
    lookout.stop();
    look();

    QCOMPARE(watcher.texts(), QStringList());
    QCOMPARE(mostTopLevels, 1);
    QCOMPARE(mostNotices, 1);
    QCOMPARE(QApplication::focusWidget(), p.form->edtOutput);
    // The status bar keeps the story: back, and from the second drop on how many since when.
    const QString many = drops > 1 ? QStringLiteral(R"( · %1 drops since \d\d:\d\d:\d\d)").arg(drops) : QString();
    const QRegularExpression back(QStringLiteral(R"(^com1 · 9600 8N1 · open · back at \d\d:\d\d:\d\d after \d+ s%1$)").arg(many));
    QVERIFY2(back.match(p.status()).hasMatch(), qPrintable(p.status()));
    QVERIFY(p.notice()->isVisible());
    QCOMPARE(p.notice()->stateText(), p.status());
}

// Escape or the notice's close button puts it away without taking the focus from Output, and
// the next drop brings it back, updated. It stays inside the window at its smallest, over no
// control.
void TestReconnect::noticePutAway()
{
    Panel p(Outage::SameName);
    p.openLink();
    tabTo(p.form->edtOutput);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("STOP"));

    p.unplug();
    QTRY_VERIFY(p.notice()->isVisible());
    QCOMPARE(QApplication::focusWidget(), p.form->edtOutput);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!p.notice()->isVisible());
    QCOMPARE(QApplication::focusWidget(), p.form->edtOutput);
    QCOMPARE(p.form->edtOutput->text(), QStringLiteral("STOP"));
    QVERIFY(p.form->linkKeeper->isWaiting()); // put away, not given up

    p.plugIn(p.name);
    QTRY_VERIFY_WITH_TIMEOUT(p.form->ComPort1->Connected(), 10000);
    QVERIFY(!p.notice()->isVisible()); // the same drop: nothing new to say

    p.unplug();
    QTRY_VERIFY(p.notice()->isVisible());
    QVERIFY2(p.notice()->stateText().endsWith(QStringLiteral(" · 2 drops since %1")
                                                  .arg(p.form->linkKeeper->firstDrop().toString(QStringLiteral("HH:mm:ss")))),
             qPrintable(p.notice()->stateText()));
    QCOMPARE(p.notice()->stateText(), p.status());
    QCOMPARE(QApplication::focusWidget(), p.form->edtOutput);

    // At the form's smallest (smaller, it scrolls in the window) the notice is whole and
    // covers nothing. It shares its place with the lamps' last hour (tst_lampstrips keeps them
    // apart).
    QWidget *controls = p.form->lampStrips->parentWidget();
    p.form->resize(controls->minimumSize() + QSize(0, p.form->StatusBar1->height()));
    QTRY_COMPARE(controls->size(), controls->minimumSize());
    const QRect notice(p.notice()->mapTo(controls, QPoint(0, 0)), p.notice()->size());
    QVERIFY(controls->rect().contains(notice));
    for (QWidget *w : controls->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w != p.form->lampStrips && w->isVisible())
            QVERIFY2(!w->geometry().intersects(notice), qPrintable(w->objectName()));
    }

    auto *close = p.notice()->findChild<QAbstractButton *>();
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!p.notice()->isVisible());
    QCOMPARE(QApplication::focusWidget(), p.form->edtOutput);
}

// A line the panel cannot take back (a pseudo-terminal opened by its own path: nothing tells it
// from another) is told of as well, in no box, with what the operator can do; the link's next
// change ends the notice.
void TestReconnect::noticeForLineNotWaitedFor()
{
    PtyPair device;
    TComPort port;
    LinkKeeper keeper(&port);
    keeper.eventSink = [](const QString &) {};
    QWidget window;
    window.resize(TQuarvel::DesignSize);
    LinkNotice notice(&keeper, &window);
    notice.setGeometry(380, 460, 593, 144);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    port.setPort(device.slavePath());
    port.Open();

    device.closeMaster();
    QTRY_VERIFY(notice.isVisible());
    QCOMPARE(keeper.state(), LinkKeeper::State::NotWaited);
    QCOMPARE(notice.stateText(), device.slavePath()
                                     + QStringLiteral(" · closed · ReadFile function failed (Error: 5) · not waited for: the "
                                                      "next send opens it"));
    QVERIFY2(notice.actionText().endsWith(QStringLiteral("Send to open it again.")), qPrintable(notice.actionText()));
    QCOMPARE(visibleTopLevels(), 1);

    port.setPort(QStringLiteral("com1"));
    QVERIFY(!notice.isVisible());
}

QUARVEL_TEST_MAIN(TestReconnect)
#include "tst_reconnect.moc"
