// The link keeper on its own: a link on a pseudo-terminal published in a port tree of the
// test's, an outage made by taking the name away and hanging up the far end, and the port
// brought back the ways adapters come back, or something else put under its name.

#include "ClockStep.h"
#include "MachineRoot.h"
#include "main/status/StatusTexts.h"
#include "PortPlug.h"
#include "ProcessCpu.h"
#include "PtyPair.h"
#include "serial/ClockText.h"
#include "serial/EComPort.h"
#include "serial/LinkKeeper.h"
#include "serial/TComPort.h"
#include "TempTree.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include <cstdio>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// The link's state as the status bar words it.
QString stateText(const LinkKeeper &keeper)
{
    return linkStatePart(keeper.facts()).text;
}

const QString Stamp = QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d Quarvel-Control: )");

// What appears under the port's name after the drop.
enum class Comeback {
    SameAdapter,
    SerialLessSameSocket,
    OtherAdapter,
    SerialLessElsewhere,
    StaleLink,          // the killed publisher's link, its pty number given to another program
    LinkAnewSameNumber, // the publisher back, on the number it had
};

// Another program on the port while the panel holds it, the device never gone.
enum class Intruder {
    TakesBytes, // reads the line too (a port prober, a stray cat as root), taking what arrives
    HangsUp,    // hangs the line up (a getty starting on it), as root may
};

struct Line
{
    TempTree tree;
    UseMachineRoot root{tree.root()};
    PtyPair device;
    PortPlug plug{tree, device};
    TComPort port;
    LinkKeeper keeper{&port};
    QStringList events;
    QStringList receiveErrors;
    QByteArray received;
    bool published = false; // under its name, as asked

    // The device published under `name` in the tree (a USB adapter when one is given), unless
    // the name is a path.
    explicit Line(const QString &name = QStringLiteral("com1"), const std::optional<UsbAdapter> &adapter = std::nullopt)
    {
        keeper.eventSink = [this](const QString &line) { events << line; };
        QObject::connect(&port, &TComPort::failed, &port, [this](const QString &error) { receiveErrors << error; });
        QObject::connect(&port, &TComPort::received, &port, [this](const QByteArray &bytes) { received += bytes; });
        port.setPort(name);
        published = name.startsWith(QLatin1Char('/')) || plug.publish(name, adapter);
    }
    // A publisher's link made anew over the old one, as the simulator does it: made aside and
    // renamed into place.
    bool republish(const QString &name, const QString &target)
    {
        const QString aside = tree.path(QStringLiteral("dev/.") + name + QStringLiteral(".new"));
        return QFile::link(target, aside)
               && std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(tree.path(QStringLiteral("dev/") + name)).constData()) == 0;
    }
    // Events without their time stamps, after checking each has one.
    QStringList eventTexts() const
    {
        QStringList out;
        const QRegularExpression stamp(Stamp);
        for (const QString &e : events) {
            const auto m = stamp.match(e);
            if (!m.hasMatch())
                return {QStringLiteral("no time stamp: ") + e};
            out << e.mid(m.capturedLength());
        }
        return out;
    }
};

} // namespace

namespace {

// Whether the kernel's coarse clock, which stamps a pty node's times, has moved past `t`.
bool coarseClockPassed(const timespec &t)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now.tv_sec > t.tv_sec || (now.tv_sec == t.tv_sec && now.tv_nsec > t.tv_nsec);
}

} // namespace

class TestLinkKeeper : public QObject
{
    Q_OBJECT

private slots:
    void sameNameReturns();
    void busyThenFree();
    void stableNameMovedToNewNode();
    void onlyTheSameDevice_data();
    void onlyTheSameDevice();
    void portThatNeverLeft_data();
    void portThatNeverLeft();
    void ptyByPathIsNotWaitedFor();
    void operatorEndsWaiting();
    void closedByChoiceIsNotWaitedFor();
    void dropsCountedPerPort();
    void outageThroughClockStep_data();
    void outageThroughClockStep();
    void durationTexts_data();
    void durationTexts();
};

void TestLinkKeeper::sameNameReturns()
{
    Line line;
    line.port.Open();
    QCOMPARE(stateText(line.keeper), QStringLiteral("com1 · 9600 8N1 · open"));

    const qint64 cpuBefore = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    QVERIFY(line.plug.unplug());
    QTRY_VERIFY(line.keeper.isWaiting());
    QCOMPARE(line.receiveErrors, QStringList{"ReadFile function failed (Error: 5)"});
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^com1 · closed · waiting since \d\d:\d\d:\d\d · ReadFile function failed \(Error: 5\)$)"))
                 .match(stateText(line.keeper))
                 .hasMatch(),
             qPrintable(stateText(line.keeper)));

    // The fallback retry comes, fails quietly, and that is all the keeper does meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(line.keeper.attempts() >= 1, 10000);
    const qint64 cpuWaiting = processCpuMs() - cpuBefore;
    QVERIFY2(cpuWaiting < 250, qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpuWaiting).arg(wall.elapsed())));
    QVERIFY(line.keeper.attempts() <= wall.elapsed() / LinkKeeper::RetryMs + 1);
    QCOMPARE(line.receiveErrors.size(), 1);

    const int attempts = line.keeper.attempts();
    QVERIFY(line.plug.plugIn());
    QTRY_VERIFY_WITH_TIMEOUT(line.port.Connected(), 10000);
    QCOMPARE(line.keeper.attempts(), attempts + 1);
    QCOMPARE(line.keeper.state(), LinkKeeper::State::Back);
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^com1 · 9600 8N1 · open · back at \d\d:\d\d:\d\d after \d+ s$)"))
                 .match(stateText(line.keeper))
                 .hasMatch(),
             qPrintable(stateText(line.keeper)));

    QVERIFY(line.device.write("after\r\n")); // reception goes on without a send
    QTRY_COMPARE(line.received, QByteArray("after\r\n"));
    QCOMPARE(line.receiveErrors.size(), 1);

    const QStringList events = line.eventTexts();
    QCOMPARE(events.size(), 4);
    QCOMPARE(events[0], QStringLiteral("com1: link opened"));
    QCOMPARE(events[1], QStringLiteral("com1: link failed: ReadFile function failed (Error: 5)"));
    QCOMPARE(events[2], QStringLiteral("com1: waiting for the port to return"));
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^com1: link back after \d+ s$)")).match(events[3]).hasMatch(),
             qPrintable(events[3]));

    // "Back" stands until the link's next change.
    line.port.Close();
    QCOMPARE(stateText(line.keeper), QStringLiteral("com1 · closed"));
}

void TestLinkKeeper::busyThenFree()
{
    Line line;
    line.port.Open();
    QVERIFY(line.plug.unplug());
    QTRY_VERIFY(line.keeper.isWaiting());

    line.device.renew();
    auto holder = std::make_unique<TComPort>(); // another program got there first
    holder->setPort(line.device.slavePath());
    holder->Open();
    QVERIFY(line.tree.link(QStringLiteral("com1"), line.device.slavePath()));
    QTRY_VERIFY_WITH_TIMEOUT(stateText(line.keeper).contains(QStringLiteral("another program holds the port")), 10000);
    QVERIFY(line.keeper.isWaiting());
    QVERIFY2(stateText(line.keeper).endsWith(
                 QStringLiteral(" · another program holds the port: Unable to open com port (Error: 16)")),
             qPrintable(stateText(line.keeper)));
    QVERIFY(line.eventTexts().contains(
        QStringLiteral("com1: waiting: another program holds the port: Unable to open com port (Error: 16)")));

    holder.reset(); // lets go; only the fallback retry can notice
    QTRY_VERIFY_WITH_TIMEOUT(line.port.Connected(), 10000);
    QCOMPARE(line.keeper.state(), LinkKeeper::State::Back);
    QCOMPARE(line.receiveErrors.size(), 1);
}

void TestLinkKeeper::stableNameMovedToNewNode()
{
    // No sysfs entry here: the by-id name is all that tells the adapter again.
    Line line(QStringLiteral("ttyUSB0"));
    QVERIFY(QDir(line.tree.root()).mkpath(QStringLiteral("dev/serial/by-id")));
    const QString byId = line.tree.path(QStringLiteral("dev/serial/by-id/usb-Quarvel_Shaker_QS1-if00-port0"));
    QVERIFY(QFile::link(QStringLiteral("../../ttyUSB0"), byId));
    line.port.Open();
    QCOMPARE(line.keeper.stableName(), byId);
    QVERIFY(line.eventTexts().value(0).endsWith(QStringLiteral("(also reached as %1)").arg(byId)));
    QSignalSpy renamed(&line.keeper, &LinkKeeper::portRenamed);
    QVERIFY(renamed.isValid());

    // The old node stays, held and dead (a regular file stands for it: it opens, and is no tty).
    const QString oldNode = line.tree.path(QStringLiteral("dev/ttyUSB0"));
    QFile::remove(oldNode);
    QFile dead(line.tree.path(QStringLiteral("dead-node")));
    QVERIFY(dead.open(QIODevice::WriteOnly));
    dead.close();
    QVERIFY(QFile::link(dead.fileName(), oldNode));
    line.device.closeMaster();
    QTRY_VERIFY(line.keeper.isWaiting());

    QVERIFY(line.plug.plugIn(QStringLiteral("ttyUSB1")));
    QVERIFY(QFile::remove(byId));
    QVERIFY(QFile::link(QStringLiteral("../../ttyUSB1"), byId));
    QTRY_VERIFY_WITH_TIMEOUT(line.port.Connected(), 10000);
    QCOMPARE(line.port.Port(), QStringLiteral("ttyUSB1"));
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.takeFirst().at(0).toString(), QStringLiteral("ttyUSB1"));
    QVERIFY(stateText(line.keeper).startsWith(QStringLiteral("ttyUSB1 · 9600 8N1 · open · back at ")));
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^ttyUSB1: link back after \d+ s, the adapter of ttyUSB0 under a new name$)"))
                 .match(line.eventTexts().constLast())
                 .hasMatch(),
             qPrintable(line.eventTexts().join(QLatin1Char('\n'))));
    QVERIFY(line.device.write("new node\r\n"));
    QTRY_COMPARE(line.received, QByteArray("new node\r\n"));
}

void TestLinkKeeper::onlyTheSameDevice_data()
{
    QTest::addColumn<Comeback>("how");
    QTest::addColumn<QString>("refusal"); // why it is not taken back; empty: taken back
    QTest::newRow("same adapter back") << Comeback::SameAdapter << QString();
    QTest::newRow("adapter without serial number back in its socket") << Comeback::SerialLessSameSocket << QString();
    QTest::newRow("another adapter under the node's name")
        << Comeback::OtherAdapter << QStringLiteral("ttyUSB0 is now another device: 0403:6001 serial QS1-0043");
    QTest::newRow("same model without serial number, in another socket")
        << Comeback::SerialLessElsewhere
        << QStringLiteral("ttyUSB0 is now another device: 0403:6001 without serial number at USB 1-3");
    QTest::newRow("stale link to a reused pty number")
        << Comeback::StaleLink
        << QStringLiteral("com1 is the old link to <old pty>, perhaps another program's now; waiting for it to be made anew");
    QTest::newRow("link made anew, to the same pty number") << Comeback::LinkAnewSameNumber << QString();
}

void TestLinkKeeper::onlyTheSameDevice()
{
    QFETCH(Comeback, how);
    QFETCH(QString, refusal);
    const bool usb = how != Comeback::StaleLink && how != Comeback::LinkAnewSameNumber;
    const bool serialLess = how == Comeback::SerialLessSameSocket || how == Comeback::SerialLessElsewhere;
    const QString name = usb ? QStringLiteral("ttyUSB0") : QStringLiteral("com1");
    const UsbAdapter shaker{.serial = serialLess ? QString() : QStringLiteral("QS1-0042")};
    Line line(name, usb ? std::optional(shaker) : std::nullopt);
    QVERIFY(line.published);
    line.port.Open();
    const QString oldPty = line.device.slavePath();
    // A pty number given out again is a new node, which the keeper tells from the old one by
    // its change time; the kernel takes that from its coarse clock (a tick of a few ms). Here
    // the old pty lives only a moment, so its number is given out again only once that clock
    // has passed the old node's time, as it always has for a line that was in use.
    struct stat oldNode{};
    QCOMPARE(::stat(QFile::encodeName(oldPty).constData(), &oldNode), 0);

    // An adapter takes its node and sysfs entry along; a killed publisher leaves its link.
    if (usb)
        QVERIFY(line.plug.unplug());
    else
        line.device.closeMaster();
    QTRY_VERIFY(line.keeper.isWaiting());

    std::vector<std::unique_ptr<PtyPair>> others; // other programs' lines
    PtyPair *device = &line.device;               // where the device is once back
    switch (how) {
    case Comeback::SameAdapter:
    case Comeback::SerialLessSameSocket:
        QVERIFY(line.plug.plugIn(name, shaker));
        break;
    case Comeback::OtherAdapter:
        QVERIFY(line.plug.plugIn(name, {.serial = QStringLiteral("QS1-0043")}));
        break;
    case Comeback::SerialLessElsewhere:
        QVERIFY(line.plug.plugIn(name, {.place = QStringLiteral("1-3")}));
        break;
    case Comeback::StaleLink:
    case Comeback::LinkAnewSameNumber:
        QTRY_VERIFY(coarseClockPassed(oldNode.st_ctim));
        others = PtyPair::takeNumber(oldPty);
        QVERIFY2(!others.empty(), "another process took the freed pty number first");
        if (how == Comeback::LinkAnewSameNumber) {
            device = others.back().get();
            QVERIFY(line.republish(name, oldPty));
        }
        break;
    }

    if (!refusal.isEmpty()) {
        const QString why = QString(refusal).replace(QStringLiteral("<old pty>"), oldPty);
        QTRY_VERIFY_WITH_TIMEOUT(stateText(line.keeper).endsWith(QStringLiteral(" · ") + why), 10000);
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^%1 · closed · waiting since \d\d:\d\d:\d\d · )").arg(name))
                     .match(stateText(line.keeper))
                     .hasMatch(),
                 qPrintable(stateText(line.keeper)));
        QVERIFY(!line.port.Connected());
        const int attempts = line.keeper.attempts();
        QTRY_VERIFY_WITH_TIMEOUT(line.keeper.attempts() > attempts, 10000); // another look changes nothing
        QVERIFY(!line.port.Connected());
        QVERIFY(line.keeper.isWaiting());
        QCOMPARE(line.eventTexts().count(QStringLiteral("%1: waiting: %2").arg(name, why)), 1);

        // The device itself comes back after all.
        if (usb) {
            QVERIFY(line.plug.unplug());
            QVERIFY(line.plug.plugIn(name, shaker));
        } else {
            line.device.renew();
            QVERIFY(line.republish(name, line.device.slavePath()));
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(line.port.Connected(), 10000);
    QCOMPARE(line.keeper.state(), LinkKeeper::State::Back);
    QVERIFY(device->write("after\r\n"));
    QTRY_COMPARE(line.received, QByteArray("after\r\n"));
}

void TestLinkKeeper::portThatNeverLeft_data()
{
    QTest::addColumn<Intruder>("intruder");
    QTest::addColumn<int>("drops"); // what the panel may take for a drop
    QTest::newRow("another reader takes the bytes: an empty read, no drop") << Intruder::TakesBytes << 0;
    QTest::newRow("another program hangs the line up: taken back at once") << Intruder::HangsUp << 1;
}

void TestLinkKeeper::portThatNeverLeft()
{
    QFETCH(Intruder, intruder);
    QFETCH(int, drops);
    Line line;
    QVERIFY(line.published);

    // Opened before the panel's open, which keeps later ones out (unless they are root's).
    UniqueFd other = line.device.openSlaveRaw(true);
    QVERIFY(other.valid());
    QByteArray taken;
    std::optional<QSocketNotifier> otherWakes;
    if (intruder == Intruder::TakesBytes) {
        // Woken by the same bytes as the panel, and first: it was watching first.
        otherWakes.emplace(other.get(), QSocketNotifier::Read);
        QObject::connect(&*otherWakes, &QSocketNotifier::activated, &line.port, [&] {
            char buf[256];
            const ssize_t n = ::read(other.get(), buf, sizeof buf);
            if (n > 0)
                taken.append(buf, n);
        });
    }
    line.port.Open();

    if (intruder == Intruder::TakesBytes) {
        for (int i = 0; i < 20; ++i) {
            const QByteArray record = "A;" + QByteArray::number(i) + ";\r\n";
            const qsizetype before = line.received.size() + taken.size();
            QVERIFY(line.device.write(record));
            QTRY_COMPARE(line.received.size() + taken.size(), before + record.size());
        }
        QVERIFY2(!taken.isEmpty(), "the other reader took nothing: the race was not run");
        otherWakes.reset();
    } else {
        if (::geteuid() != 0)
            QSKIP("hanging a line up takes root");
        QVERIFY(::ioctl(other.get(), TIOCVHANGUP) == 0);
        QTRY_COMPARE(line.receiveErrors, QStringList{"ReadFile function failed (Error: 5)"});
        QTRY_VERIFY_WITH_TIMEOUT(line.port.Connected(), 10000);
        QCOMPARE(line.keeper.state(), LinkKeeper::State::Back);
    }
    other.reset();

    QCOMPARE(line.receiveErrors.size(), drops);
    QVERIFY(!line.keeper.isWaiting());
    QVERIFY(line.port.Connected());
    const QByteArray after = "A;20;\r\nA;21;\r\nA;22;\r\n";
    const qsizetype before = line.received.size();
    QVERIFY(line.device.write(after)); // the records after it are the panel's
    QTRY_COMPARE(line.received.mid(before), after);
}

void TestLinkKeeper::ptyByPathIsNotWaitedFor()
{
    Line line;
    const QString path = line.device.slavePath();
    line.port.setPort(path);
    line.port.Open();
    line.device.closeMaster();
    QTRY_COMPARE(line.receiveErrors.size(), 1);
    QCOMPARE(line.keeper.state(), LinkKeeper::State::NotWaited);
    QCOMPARE(stateText(line.keeper),
             QStringLiteral("%1 · closed · ReadFile function failed (Error: 5) · not waited for: the next send opens it").arg(path));
    QCOMPARE(line.eventTexts().mid(1),
             QStringList({path + QStringLiteral(": link failed: ReadFile function failed (Error: 5)"),
                          path + QStringLiteral(": not waited for: nothing tells this device from another that may "
                                                "take its name; the next send opens it")}));

    // Another program's pty under the number: nothing may open it; give it the chance.
    const auto others = PtyPair::takeNumber(path);
    QVERIFY2(!others.empty(), "another process took the freed pty number first");
    QTest::qWait(LinkKeeper::RetryMs + 500);
    QVERIFY(!line.port.Connected());
    QCOMPARE(line.keeper.attempts(), 0);

    // Said until the link next changes: here the operator chooses another port.
    line.port.setPort(QStringLiteral("com1"));
    QCOMPARE(line.keeper.state(), LinkKeeper::State::Idle);
    QCOMPARE(stateText(line.keeper), QStringLiteral("com1 · closed"));
}

void TestLinkKeeper::operatorEndsWaiting()
{
    Line line;
    line.port.Open();
    QVERIFY(line.plug.unplug());
    QTRY_VERIFY(line.keeper.isWaiting());
    line.keeper.operatorActed(QStringLiteral("the operator chose ttyB"));
    QVERIFY(!line.keeper.isWaiting());
    QCOMPARE(line.eventTexts().constLast(), QStringLiteral("com1: waiting given up: the operator chose ttyB"));

    const int attempts = line.keeper.attempts();
    QVERIFY(line.plug.plugIn());
    // Nothing may happen now; give the folder notice and one fallback period the chance.
    QTest::qWait(LinkKeeper::RetryMs + 500);
    QVERIFY(!line.port.Connected());
    QCOMPARE(line.keeper.attempts(), attempts);
}

void TestLinkKeeper::closedByChoiceIsNotWaitedFor()
{
    Line line;
    line.port.Open();
    line.port.Close();
    QCOMPARE(line.keeper.state(), LinkKeeper::State::Idle);
    line.device.closeMaster();
    QCOMPARE(line.keeper.state(), LinkKeeper::State::Idle);
    QCOMPARE(stateText(line.keeper), QStringLiteral("com1 · closed"));
}

// From the second drop of a port's line on, the text says how many since the first; a line
// on another port starts its own count.
void TestLinkKeeper::dropsCountedPerPort()
{
    Line line;
    QSignalSpy dropped(&line.keeper, &LinkKeeper::dropped);
    QVERIFY(dropped.isValid());
    line.port.Open();
    QVERIFY(line.plug.unplug());
    QTRY_VERIFY(line.keeper.isWaiting());
    const QString first = line.keeper.firstDrop().toString(QStringLiteral("HH:mm:ss"));
    QVERIFY2(!stateText(line.keeper).contains(QStringLiteral("drops")), qPrintable(stateText(line.keeper)));
    QVERIFY(line.plug.plugIn());
    QTRY_VERIFY_WITH_TIMEOUT(line.port.Connected(), 10000);

    QVERIFY(line.plug.unplug());
    QTRY_VERIFY(line.keeper.isWaiting());
    QCOMPARE(dropped.count(), 2);
    QCOMPARE(line.keeper.drops(), 2);
    const QString twice = QStringLiteral(" · 2 drops since ") + first;
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^com1 · closed · waiting since \d\d:\d\d:\d\d · ReadFile function failed \(Error: 5\)%1$)")
                                    .arg(QRegularExpression::escape(twice)))
                 .match(stateText(line.keeper))
                 .hasMatch(),
             qPrintable(stateText(line.keeper)));
    QVERIFY(line.plug.plugIn());
    QTRY_VERIFY_WITH_TIMEOUT(line.port.Connected(), 10000);
    QVERIFY2(stateText(line.keeper).endsWith(twice), qPrintable(stateText(line.keeper)));

    PortPlug other(line.tree);
    QVERIFY(other.publish(QStringLiteral("ttyB")));
    line.keeper.operatorActed(QStringLiteral("the operator chose ttyB"));
    line.port.setPort(QStringLiteral("ttyB"));
    QVERIFY(line.port.Connected());
    QVERIFY(other.unplug());
    QTRY_VERIFY(line.keeper.isWaiting());
    QCOMPARE(line.keeper.drops(), 1);
    QVERIFY2(stateText(line.keeper).startsWith(QStringLiteral("ttyB · closed · waiting since ")) &&
                 !stateText(line.keeper).contains(QStringLiteral("drops")),
             qPrintable(stateText(line.keeper)));
}

void TestLinkKeeper::outageThroughClockStep_data()
{
    QTest::addColumn<qint64>("stepMs");
    QTest::newRow("wall clock set 2 h forward") << qint64(2) * 3600 * 1000;
    QTest::newRow("wall clock set 3 h back") << qint64(-3) * 3600 * 1000;
}

// The clock is set while the line is down: the outage lasts what it lasted, and each time of
// day is what the wall clock said when it happened.
void TestLinkKeeper::outageThroughClockStep()
{
    QFETCH(qint64, stepMs);
    ClockStep clock;
    Line line;
    line.port.Open();
    QElapsedTimer outage;
    QVERIFY(line.plug.unplug());
    QTRY_VERIFY(line.keeper.isWaiting());
    outage.start();
    const QString droppedAt = clockText(line.keeper.facts().since);
    QVERIFY(stateText(line.keeper).contains(QStringLiteral(" · waiting since ") + droppedAt));

    clock.stepWall(stepMs);
    clock.pass(6000); // the device comes back 6 s later
    QVERIFY(line.plug.plugIn());
    QTRY_VERIFY_WITH_TIMEOUT(line.port.Connected(), 10000);
    const qint64 lasted = outage.elapsed() / 1000 + 6;
    const LinkFacts back = line.keeper.facts();
    QVERIFY2(back.outageSeconds >= 6 && back.outageSeconds <= lasted + 1,
             qPrintable(QStringLiteral("%1 s for %2 s").arg(back.outageSeconds).arg(lasted)));
    QVERIFY2(stateText(line.keeper).endsWith(QStringLiteral(" · back at %1 after %2")
                                                 .arg(clockText(back.backAt), LinkKeeper::durationText(back.outageSeconds))),
             qPrintable(stateText(line.keeper)));
    // "Back at" is the time of day the clock says since it was set.
    QVERIFY(qAbs(back.backAt.secsTo(PanelClock::localNow())) <= 2);
    QVERIFY(line.eventTexts().last().endsWith(QStringLiteral("link back after ") + LinkKeeper::durationText(back.outageSeconds)));

    // The second drop tells of the first at the time it had.
    QVERIFY(line.plug.unplug());
    QTRY_VERIFY(line.keeper.isWaiting());
    QVERIFY2(stateText(line.keeper).endsWith(QStringLiteral(" · 2 drops since ") + droppedAt), qPrintable(stateText(line.keeper)));
}

void TestLinkKeeper::durationTexts_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("seconds") << qint64(4) << "4 s";
    QTest::newRow("a minute") << qint64(60) << "1 min 0 s";
    QTest::newRow("minutes") << qint64(149) << "2 min 29 s";
    QTest::newRow("hours, minutes padded") << qint64(3 * 3600 + 5 * 60 + 59) << "3 h 05 min";
}

void TestLinkKeeper::durationTexts()
{
    QFETCH(qint64, seconds);
    QTEST(LinkKeeper::durationText(seconds), "text");
}

QTEST_GUILESS_MAIN(TestLinkKeeper)
#include "tst_linkkeeper.moc"
