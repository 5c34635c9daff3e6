// The window as a screen reader finds it through Qt's accessibility interface (which AT-SPI
// passes on): every control named by its caption and labelled by it, the lamps saying their
// state, and each change of a lamp announced when a status record comes in.

#include "AccessibleEvents.h"
#include "ErrorBoxWatcher.h"
#include "main/status/ErrorReport.h"
#include "main/status/LinkNotice.h"
#include "main/status/TStatusLabel.h"
#include "PanelFixture.h"
#include "serial/LinkKeeper.h"
#include "serial/TComPort.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#ifndef Q_OS_WIN
#include "PortPlug.h" // the device on a pseudo-terminal
#endif

#include <functional>

namespace {

QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The objects that label `object` for a screen reader.
QList<QObject *> labelsOf(QObject *object)
{
    QList<QObject *> labels;
    for (const auto &[label, relation] : accessible(object)->relations(QAccessible::Label))
        labels << label->object();
    return labels;
}

// A status record that sets the lamps as `lamps` says, led1..led4 as "1" (on) or "0" (off):
// alarm in field 11, motion in field 2, ready in field 15, program in field 8.
QByteArray recordFor(const QString &lamps)
{
    QList<QByteArray> fields(16, "0");
    fields[0] = "LOG";
    fields[10] = lamps[0].toLatin1() == '1' ? "1" : "0";
    fields[1] = lamps[1].toLatin1() == '1' ? "1" : "0";
    fields[14] = lamps[2].toLatin1() == '1' ? "1" : "0";
    fields[7] = lamps[3].toLatin1() == '1' ? "1" : "0";
    fields.removeLast(); // 15 fields, each followed by ';'
    return fields.join(';') + ";\r\n";
}

QStringList lampNames(const TQuarvel &form)
{
    QStringList names;
    for (TShape *lamp : {form.led1, form.led2, form.led3, form.led4})
        names << accessible(lamp)->text(QAccessible::Name);
    return names;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void everyControlNamed();
    void lampsAnnounceChanges_data();
    void lampsAnnounceChanges();
    void staleLampsSaySince_data();
    void staleLampsSaySince();
    void dropAnnounced();
    void linkChangeAnnouncedOnce();
};

void TestAccessibility::names_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption"); // the label that labels it; empty: none
    QTest::addColumn<int>("role");

    const auto row = [](const char *control, const char *name, const char *caption, QAccessible::Role role) {
        QTest::newRow(control) << QString::fromLatin1(control) << QString::fromUtf8(name)
                               << QString::fromLatin1(caption) << int(role);
    };
#ifdef Q_OS_UNIX
    // Qt names a list by its chosen entry on Linux, as AT-SPI expects; its caption is its label.
    row("ActComPort1", "com1", "lblInterface", QAccessible::ComboBox);
#else
    row("ActComPort1", "Interface", "lblInterface", QAccessible::ComboBox);
#endif
    row("edtOutput", "Output", "lblOutput", QAccessible::EditableText);
    row("btnSend", "Send", "", QAccessible::Button);
    row("chkbxLogdata", "Get Logdata", "lblGetLogdata", QAccessible::CheckBox);
    row("edtLogCyle", "Log Cycle", "lblLogCycle", QAccessible::EditableText);
    row("chkbxSaveLog", "Save Logdata", "Label1", QAccessible::CheckBox);
    row("edtLogfilename", "File", "lblFile", QAccessible::EditableText);
    row("btnFile", "Choose log file", "", QAccessible::Button);
    row("mmInput", "Input", "lblInput", QAccessible::EditableText);
    row("btnDeleteInput", "Clear Input", "", QAccessible::Button);
    row("led1", "1 Alarm: off", "lblLed1", QAccessible::StaticText);
    row("led2", "2 Shaker in motion: off", "lblLed2", QAccessible::StaticText);
    row("led3", "3 Ready for operation: off", "lblLed3", QAccessible::StaticText);
    row("led4", "4 Program active: off", "lblLed5", QAccessible::StaticText);
    row("ImgQuarvel", "Quarvel-Control", "", QAccessible::Graphic);
}

void TestAccessibility::names()
{
    QFETCH(QString, control);
    QFETCH(QString, caption);
    PanelFixture f;
    auto *w = f.form->findChild<QWidget *>(control);
    QVERIFY2(w, qPrintable(control));
    QAccessibleInterface *iface = accessible(w);
    QVERIFY(iface);
    QTEST(iface->text(QAccessible::Name), "name");
    QTEST(int(iface->role()), "role");
    if (caption.isEmpty()) {
        QVERIFY(labelsOf(w).isEmpty());
    } else {
        auto *label = f.form->findChild<QLabel *>(caption);
        QVERIFY2(label, qPrintable(caption));
        QCOMPARE(labelsOf(w), QList<QObject *>{label});
    }
}

// Whatever is added to the window later: nothing a screen reader can land on is anonymous.
void TestAccessibility::everyControlNamed()
{
    PanelFixture f;
    QAccessibleInterface *window = accessible(f.form.get());
    QVERIFY(window);
    int controls = 0;
    // The controls, also inside what holds them (the form that scrolls on a small screen).
    std::function<void(QAccessibleInterface *)> visit = [&](QAccessibleInterface *parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QAccessibleInterface *child = parent->child(i);
            const bool control = child->state().focusable || qobject_cast<TShape *>(child->object());
            if (!control) {
                if (child->object() && qobject_cast<QWidget *>(child->object()) && !child->state().invisible
                    && child->role() != QAccessible::ScrollBar)
                    visit(child);
                continue;
            }
            ++controls;
            QVERIFY2(!child->text(QAccessible::Name).isEmpty(), qPrintable(child->object()->objectName()));
        }
    };
    visit(window);
    QCOMPARE(controls, 14); // 10 stops of the Tab order and 4 lamps
}

void TestAccessibility::lampsAnnounceChanges_data()
{
    // Status records in turn, each as the lamps it sets (led1..led4); what the lamps announce,
    // lamp by lamp (led1's first).
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("announced");
    QTest::newRow("alarm comes on") << QStringList{"1000"} << QStringList{"1 Alarm: on"};
    QTest::newRow("every lamp comes on")
        << QStringList{"1111"}
        << QStringList{"1 Alarm: on", "2 Shaker in motion: on", "3 Ready for operation: on", "4 Program active: on"};
    QTest::newRow("alarm on and off again") << QStringList{"1000", "0000"} << QStringList{"1 Alarm: on", "1 Alarm: off"};
    QTest::newRow("the same state again says nothing")
        << QStringList{"0010", "0010", "0010"} << QStringList{"3 Ready for operation: on"};
    QTest::newRow("all off as they were") << QStringList{"0000"} << QStringList{};
    QTest::newRow("one lamp for another")
        << QStringList{"0100", "0001"}
        << QStringList{"2 Shaker in motion: on", "2 Shaker in motion: off", "4 Program active: on"};
}

void TestAccessibility::lampsAnnounceChanges()
{
#ifdef Q_OS_WIN
    QSKIP("plays the device on a pseudo-terminal: POSIX only");
#else
    QFETCH(QStringList, records);
    PanelFixture f;
    AccessibleEvents events;
    QVERIFY(events.active());
    f.openLink();
    events.clear();
    for (const QString &lamps : records) {
        QVERIFY(f.pty.write(recordFor(lamps)));
        QTRY_COMPARE(f.lamps(), lamps);
        // What is announced is what the lamp says from now on.
        QStringList expected;
        for (int i = 0; i < 4; ++i) {
            static const char *const captions[] = {"1 Alarm", "2 Shaker in motion", "3 Ready for operation",
                                                   "4 Program active"};
            expected << QStringLiteral("%1: %2").arg(QLatin1String(captions[i]),
                                                     lamps[i] == u'1' ? QStringLiteral("on") : QStringLiteral("off"));
        }
        QCOMPARE(lampNames(*f.form), expected);
    }
    QStringList announced;
    for (TShape *lamp : {f.form->led1, f.form->led2, f.form->led3, f.form->led4})
        announced += events.namesAnnounced(lamp);
    QTEST(announced, "announced");
#endif
}

void TestAccessibility::staleLampsSaySince_data()
{
    QTest::addColumn<bool>("hangUp"); // false: the polls go unanswered
    QTest::addColumn<QString>("why");  // what the lamps say after their state
    QTest::addColumn<QString>("time"); // where the status bar says the same time
    QTest::newRow("polls unanswered") << false << ", stale since " << R"(No status record since (\d\d:\d\d:\d\d)$)";
    QTest::newRow("the line hung up") << true << ", no link since " << R"(· closed · waiting since (\d\d:\d\d:\d\d) · )";
}

// Lamps that may no longer be the device's state: each says why and since when, as the status
// bar does, and says so no longer once a record comes (over the link back).
void TestAccessibility::staleLampsSaySince()
{
#ifdef Q_OS_WIN
    QSKIP("plays the device on a pseudo-terminal: POSIX only");
#else
    QFETCH(bool, hangUp);
    QFETCH(QString, why);
    QFETCH(QString, time);
    PanelFixture f(PanelFixture::Options{.ownCom1 = false, .windowLater = true, .active = true});
    PortPlug plug(f.tree, f.pty);
    plug.publish(QStringLiteral("com1"));
    f.openWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    AccessibleEvents events;
    f.openLink();
    if (!hangUp) {
        pollEvery(*f.form, QStringLiteral("1"));
        QCOMPARE(f.pty.read(8), QByteArray("GetLog\r\n"));
    }
    QVERIFY(f.pty.write(recordFor(QStringLiteral("0010"))));
    QTRY_COMPARE(f.lamps(), QStringLiteral("0010"));
    events.clear();

    if (hangUp) {
        QVERIFY(plug.unplug());
        QTRY_VERIFY(f.form->linkKeeper->isWaiting());
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.form->led3->stale(), 15000);
    const QString status = f.form->lblLinkState->text();
    const QRegularExpressionMatch since = QRegularExpression(time).match(status);
    QVERIFY2(since.hasMatch(), qPrintable(status));
    // The same time, give or take the second it may have turned between the two.
    const QString lamp3 = accessible(f.form->led3)->text(QAccessible::Name);
    const QString prefix = QStringLiteral("3 Ready for operation: on") + why;
    QVERIFY2(lamp3.startsWith(prefix), qPrintable(lamp3));
    QVERIFY2(qAbs(QTime::fromString(lamp3.mid(prefix.size()), QStringLiteral("HH:mm:ss"))
                      .secsTo(QTime::fromString(since.captured(1), QStringLiteral("HH:mm:ss")))) <= 1,
             qPrintable(lamp3 + QStringLiteral(" / ") + status));
    const QString stale = why + lamp3.mid(prefix.size());
    const QStringList names{QStringLiteral("1 Alarm: off") + stale, QStringLiteral("2 Shaker in motion: off") + stale,
                            QStringLiteral("3 Ready for operation: on") + stale,
                            QStringLiteral("4 Program active: off") + stale};
    QCOMPARE(lampNames(*f.form), names);
    QCOMPARE(events.namesAnnounced(f.form->led3), QStringList{names[2]});

    if (hangUp) {
        QVERIFY(plug.plugIn(QStringLiteral("com1")));
        QTRY_VERIFY_WITH_TIMEOUT(f.form->ComPort1->Connected(), 10000);
    }
    QVERIFY(f.pty.write(recordFor(QStringLiteral("0010")))); // the device speaks again
    QTRY_VERIFY(!f.form->led3->stale());
    QCOMPARE(lampNames(*f.form), (QStringList{"1 Alarm: off", "2 Shaker in motion: off", "3 Ready for operation: on",
                                              "4 Program active: off"}));
    QCOMPARE(events.namesAnnounced(f.form->led3), (QStringList{names[2], "3 Ready for operation: on"}));
#endif
}

// A dropped line is announced by the notice that tells of it, which says what the status bar
// says and, as its description, what the panel does; its close button has a name.
void TestAccessibility::dropAnnounced()
{
#ifdef Q_OS_WIN
    QSKIP("plays the device on a pseudo-terminal: POSIX only");
#else
    PanelFixture f;
    AccessibleEvents events;
    f.openLink();
    events.clear();
    QFile::remove(f.tree.path(QStringLiteral("dev/com1")));
    f.pty.closeMaster();
    QTRY_VERIFY(f.form->linkKeeper->isWaiting());
    QAccessibleInterface *notice = accessible(f.form->linkNotice);
    QCOMPARE(notice->text(QAccessible::Name), f.form->lblLinkState->text());
    QCOMPARE(notice->text(QAccessible::Description), f.form->linkNotice->actionText());
    QCOMPARE(events.namesAnnounced(f.form->linkNotice), QStringList{f.form->lblLinkState->text()});
    auto *close = f.form->linkNotice->findChild<QAbstractButton *>();
    QVERIFY(close);
    QCOMPARE(accessible(close)->text(QAccessible::Name), QStringLiteral("Close notice"));
#endif
}

// Each change of the link puts one text into the status bar, the one that stands: a screen
// reader announces it once, without a half-told state before it (the port closed, but the
// keeper's "back" still standing; the line dropped, but not yet "waiting").
void TestAccessibility::linkChangeAnnouncedOnce()
{
#ifdef Q_OS_WIN
    QSKIP("plays the device on a pseudo-terminal: POSIX only");
#else
    PanelFixture f;
    AccessibleEvents events;
    TStatusLabel *status = f.form->lblLinkState;
    const auto announced = [&] {
        const QStringList names = events.namesAnnounced(status);
        events.clear();
        return names;
    };
    events.clear();
    f.openLink();
    QCOMPARE(status->text(), QStringLiteral("com1 · 9600 8N1 · open"));
    QCOMPARE(announced(), QStringList{status->text()});

    f.form->ComPort1->Close();
    QCOMPARE(status->text(), QStringLiteral("com1 · closed"));
    QCOMPARE(announced(), QStringList{status->text()});

    f.openLink();
    events.clear();
    QFile::remove(f.tree.path(QStringLiteral("dev/com1")));
    f.pty.closeMaster();
    QTRY_VERIFY(f.form->linkKeeper->isWaiting());
    QVERIFY2(status->text().startsWith(QStringLiteral("com1 · closed · waiting since ")), qPrintable(status->text()));
    QCOMPARE(announced(), QStringList{status->text()});
#endif
}

QUARVEL_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
