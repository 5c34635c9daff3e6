/*
 * Drives a TComComboBox bound to a TComPort over a temporary tree of ports, and checks which names
 * it lists, which one it selects and when it emits Change. A test plugs its devices in first and
 * then calls bindTo(), since binding is what first fills and selects the list. After that it
 * changes the devices or plays the operator with real key, wheel and mouse events. The text at
 * each Change is collected in m_picks, so an update that must stay silent shows as a list that has
 * not grown. The combo and the port stay separate throughout: a pick does not alter the port's
 * name unless a listener passes it on.
 */
#include "fd/FileName_unix.h"
#include "MachineRoot.h"
#include "main/TComComboBox.h"
#include "PortPlug.h"
#include "serial/TComPort.h"
#include "TempTree.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <unistd.h>

#include <map>
#include <memory>

// Every port here is a pseudo-terminal published under its name in a fake tree, as a simulator
// publishes its line: the combo only cares about the names the lister gives it.
class tst_ComComboBox : public QObject
{
    Q_OBJECT

public:
    // The operator's actions in a data row. Pause sends no input; it lets the time run out after
    // which a walk through the list counts as a choice.
    enum Step { KeyDown, KeyUp, WheelDown, TypeTtyUsb0, Enter, Pause };
    Q_ENUM(Step)

private slots:
    void init();
    void cleanup();

    void startSelection_data();
    void startSelection();

    void rescanKeepsTheChoice_data();
    void rescanKeepsTheChoice();
    void openingTheListRescans();
    void openListSaysWhatIsBehind();

    void operatorStepsEmitChange_data();
    void operatorStepsEmitChange();
    void leavingTheListSettlesTheSteps();
    void pickFromPopupEmitsChange();
    void longAndUndecodableNames();

private:
    void plugIn(const QString &name);
    void unplug(const QString &name);
    void bindTo(const QString &portName);
    static QStringList items(const QComboBox &combo);

    // Declared ahead of the root and the devices that are built from it, so that destruction in
    // reverse order would also take it last.
    std::unique_ptr<TempTree> m_tree;
    std::unique_ptr<UseMachineRoot> m_root;
    // Keyed by port name. An entry stays after unplug(), so that the same device can come back
    // under its name.
    std::map<QString, PortPlug> m_devices;
    // Both raw pointers are owned by the fixture: init() creates the objects and cleanup() deletes
    // them. A test that gives the combo a parent has to take it back before that parent dies.
    TComPort *m_port = nullptr;
    TComComboBox *m_combo = nullptr;
    QStringList m_picks; // Text() at each Change
};

// QtTest runs this before each data row, so no device, selection or pick carries over from one row
// to the next.
void tst_ComComboBox::init()
{
    m_tree = std::make_unique<TempTree>();
    m_root = std::make_unique<UseMachineRoot>(m_tree->root());
    m_port = new TComPort;
    m_combo = new TComComboBox;
    m_picks.clear();
    // Text() is read while the signal is being delivered, so a pick records what a listener would
    // see at that moment and not a later state.
    connect(m_combo, &TComComboBox::Change, this, [this] { m_picks << m_combo->Text(); });
}

// Runs after a failed row too. The combo goes before the port it is bound to, and the devices go
// before the tree they were made with.
void tst_ComComboBox::cleanup()
{
    delete m_combo;
    delete m_port;
    m_devices.clear();
    m_root.reset();
    m_tree.reset();
}

void tst_ComComboBox::plugIn(const QString &name)
{
    // try_emplace() builds a device only for a new name and leaves an existing entry alone. So the
    // first call for a name publishes it, and a call after unplug() plugs the same device in
    // again.
    const auto [device, first] = m_devices.try_emplace(name, *m_tree);
    QVERIFY(first ? device->second.publish(name) : device->second.plugIn(name));
}

void tst_ComComboBox::unplug(const QString &name)
{
    // at() throws for a name that was never plugged in, so a misspelt name in a test cannot pass
    // unnoticed.
    QVERIFY(m_devices.at(name).unplug());
}

// The name is set before the combo gets the port, because the selection is made from it on
// binding. The comparison shows that binding leaves the port's own spelling alone: "com1" stays
// "com1" even where the combo shows "COM1".
void tst_ComComboBox::bindTo(const QString &portName)
{
    m_port->setPort(portName);
    m_combo->setComPort(m_port);
    QCOMPARE(m_port->Port(), portName);
}

// Gives the texts as shown, which for a long name is the shortened form; the full name has to be
// looked up under NameRole.
QStringList tst_ComComboBox::items(const QComboBox &combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

void tst_ComComboBox::startSelection_data()
{
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("expectedText");

    // This is also the expected item list and is compared in order, so the names must stand in the
    // order in which the combo lists them.
    const QStringList ports{"COM1", "COM3", "ttyUSB0"};
    QTest::newRow("same spelling") << ports << "COM1" << "COM1";
    QTest::newRow("case ignored") << ports << "com1" << "COM1";
    QTest::newRow("not among the ports") << ports << "com7" << "";
    QTest::newRow("no ports at all") << QStringList{} << "com1" << "";
}

void tst_ComComboBox::startSelection()
{
    QFETCH(QStringList, ports);
    QFETCH(QString, portName);
    QFETCH(QString, expectedText);

    for (const QString &name : ports)
        plugIn(name);
    bindTo(portName);

    QCOMPARE(m_combo->ComPort(), m_port);
    QCOMPARE(items(*m_combo), ports);
    QCOMPARE(m_combo->Text(), expectedText);
    // Without a match the index must be -1 and not the first entry. For example, "com1" gives
    // index 0 with the text "COM1", while "com7" gives -1 and an empty text.
    QCOMPARE(m_combo->currentIndex(), expectedText.isEmpty() ? -1 : ports.indexOf(expectedText));
    QCOMPARE(m_picks, QStringList());
}

void tst_ComComboBox::rescanKeepsTheChoice_data()
{
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QStringList>("unplugged");
    QTest::addColumn<QStringList>("pluggedIn");
    QTest::addColumn<QStringList>("expectedItems");
    QTest::addColumn<QString>("expectedText");

    // Bound with COM1 and COM3 present.
    QTest::newRow("nothing changed") << "COM3" << QStringList{} << QStringList{}
                                     << QStringList{"COM1", "COM3"} << "COM3";
    // Only the selected entry outlives its device; in the next row COM1, which is not selected,
    // disappears once it is unplugged.
    QTest::newRow("selected device unplugged stays listed") << "COM3" << QStringList{"COM3"} << QStringList{}
                                                            << QStringList{"COM1", "COM3"} << "COM3";
    QTest::newRow("entry ahead of the selection unplugged") << "COM3" << QStringList{"COM1"} << QStringList{}
                                                            << QStringList{"COM3"} << "COM3";
    QTest::newRow("adapter plugged in ahead of the selection") << "COM3" << QStringList{} << QStringList{"COM2"}
                                                               << QStringList{"COM1", "COM2", "COM3"} << "COM3";
    QTest::newRow("adapter plugged in after the selection") << "COM1" << QStringList{} << QStringList{"ttyUSB0"}
                                                            << QStringList{"COM1", "COM3", "ttyUSB0"} << "COM1";
    QTest::newRow("no selection stays none") << "COM9" << QStringList{"COM1"} << QStringList{"COM2"}
                                             << QStringList{"COM2", "COM3"} << "";
}

void tst_ComComboBox::rescanKeepsTheChoice()
{
    QFETCH(QString, portName);
    QFETCH(QStringList, unplugged);
    QFETCH(QStringList, pluggedIn);
    QFETCH(QStringList, expectedItems);
    QFETCH(QString, expectedText);

    plugIn(QStringLiteral("COM1"));
    plugIn(QStringLiteral("COM3"));
    bindTo(portName);
    // The devices change after the binding, so the combo still holds the old list until rescan()
    // is called.
    for (const QString &name : unplugged)
        unplug(name);
    for (const QString &name : pluggedIn)
        plugIn(name);

    m_combo->rescan();

    QCOMPARE(items(*m_combo), expectedItems);
    QCOMPARE(m_combo->Text(), expectedText);
    // The choice follows the name and not the position: when COM2 appears between COM1 and COM3,
    // the selected COM3 moves from index 1 to 2, and this must not count as a pick.
    QCOMPARE(m_combo->currentIndex(), expectedText.isEmpty() ? -1 : expectedItems.indexOf(expectedText));
    QCOMPARE(m_picks, QStringList());
    QCOMPARE(m_port->Port(), portName);
}

void tst_ComComboBox::openingTheListRescans()
{
    plugIn(QStringLiteral("COM1"));
    bindTo(QStringLiteral("COM1"));
    // Plugged in after the binding and without a call to rescan(), so it can be in the list below
    // only if opening the popup looked again.
    plugIn(QStringLiteral("ttyUSB0"));

    m_combo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_combo));
    m_combo->showPopup();
    QTRY_VERIFY_WITH_TIMEOUT(m_combo->view()->isVisible(), 10000);

    QCOMPARE(items(*m_combo), (QStringList{"COM1", "ttyUSB0"}));
    QCOMPARE(m_combo->Text(), QStringLiteral("COM1"));
    QCOMPARE(m_picks, QStringList());
    m_combo->hidePopup();
}

void tst_ComComboBox::openListSaysWhatIsBehind()
{
    // The opened list's tooltip names the adapter behind a port; the entry and the choice stay
    // the port's name.
    plugIn(QStringLiteral("COM1"));
    plugIn(QStringLiteral("ttyACM0"));
    UsbAdapter adapter;
    adapter.manufacturer = QStringLiteral("STMicroelectronics");
    adapter.name = QStringLiteral("STM32 Virtual ComPort");
    QVERIFY(m_tree->addUsbTty(QStringLiteral("ttyACM0"), adapter));
    bindTo(QStringLiteral("ttyACM0"));

    m_combo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_combo));
    m_combo->showPopup();
    QTRY_VERIFY_WITH_TIMEOUT(m_combo->view()->isVisible(), 10000);
    const QAbstractItemModel *listed = m_combo->view()->model();
    const int usb = m_combo->findText(QStringLiteral("ttyACM0"));
    QVERIFY(usb >= 0);
    QCOMPARE(listed->index(usb, 0).data(Qt::ToolTipRole).toString(),
             QStringLiteral("ttyACM0 \u2014 STMicroelectronics STM32 Virtual ComPort"));
    // A simulator's link has nothing behind it that names itself.
    QCOMPARE(listed->index(m_combo->findText(QStringLiteral("COM1")), 0).data(Qt::ToolTipRole), QVariant());
    QCOMPARE(m_combo->Text(), QStringLiteral("ttyACM0"));
    QCOMPARE(m_picks, QStringList());
    m_combo->hidePopup();
}

void tst_ComComboBox::operatorStepsEmitChange_data()
{
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("expectedPicks");

    // Over COM1, COM2, COM3 and ttyUSB0. The list moves as the operator steps; the choice comes
    // once, where the operator stops.
    QTest::newRow("arrow down twice, then a pause") << "COM1" << QList<Step>{KeyDown, KeyDown, Pause} << QStringList{"COM3"};
    QTest::newRow("arrow down twice, then Enter") << "COM1" << QList<Step>{KeyDown, KeyDown, Enter} << QStringList{"COM3"};
    QTest::newRow("arrow up once") << "COM3" << QList<Step>{KeyUp, Pause} << QStringList{"COM2"};
    // The last entry stays selected, so there is no new text to report.
    QTest::newRow("arrow down at the last entry") << "ttyUSB0" << QList<Step>{KeyDown, Pause} << QStringList{};
    // COM9 is not listed, so the walk starts from index -1 and the first step lands on COM1.
    QTest::newRow("arrow down with nothing selected") << "COM9" << QList<Step>{KeyDown, Pause} << QStringList{"COM1"};
    QTest::newRow("down and back up: no change") << "COM1" << QList<Step>{KeyDown, KeyUp, Pause} << QStringList{};
    // Enter settles COM2 at once; the second walk starts from there and its pause settles COM3.
    QTest::newRow("two walks, each settled") << "COM1"
        << QList<Step>{KeyDown, Enter, KeyDown, Pause} << QStringList{"COM2", "COM3"};
    QTest::newRow("typed ahead to ttyUSB0") << "COM1" << QList<Step>{TypeTtyUsb0, Pause} << QStringList{"ttyUSB0"};
    QTest::newRow("wheel down twice chooses nothing") << "COM1" << QList<Step>{WheelDown, WheelDown, Pause} << QStringList{};
}

// Keeps its own account of the picks in settled. Enter and Pause add the current text if it
// differs from the last settled one, or from the starting text if there is none yet. From COM1,
// two steps down and a pause give {COM3}; one down and one up end on COM1 again and add nothing.
void tst_ComComboBox::operatorStepsEmitChange()
{
    QFETCH(QString, portName);
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, expectedPicks);

    for (const char *name : {"COM1", "COM2", "COM3", "ttyUSB0"})
        plugIn(QLatin1String(name));
    bindTo(portName);
    m_combo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_combo));
    const QString before = m_combo->Text();

    QStringList settled; // the picks that the walks so far must have made
    for (Step step : steps) {
        switch (step) {
        case WheelDown: {
            const QPointF at = QRectF(m_combo->rect()).center();
            QWheelEvent wheel(at, m_combo->mapToGlobal(at), QPoint(), QPoint(0, -QWheelEvent::DefaultDeltasPerStep),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // Sent directly and handled before the call returns, so the accepted flag can be read
            // from the event right after it.
            QApplication::sendEvent(m_combo, &wheel);
            QVERIFY(!wheel.isAccepted()); // left to the window, which may scroll
            QCOMPARE(m_combo->Text(), before);
            // Nor does the wheel take the focus, which the next keys would step the list with.
            QVERIFY((m_combo->focusPolicy() & Qt::WheelFocus) != Qt::WheelFocus);
            // WheelFocus includes the bits of TabFocus, which is why the check above compares the
            // whole mask. Keyboard access by Tab has to remain.
            QVERIFY(m_combo->focusPolicy() & Qt::TabFocus);
            break;
        }
        case KeyDown:
        case KeyUp:
            QTest::keyClick(m_combo, step == KeyDown ? Qt::Key_Down : Qt::Key_Up);
            QCOMPARE(m_picks, settled); // the list moved, nothing chosen yet
            break;
        case TypeTtyUsb0:
            QTest::keyClicks(m_combo, QStringLiteral("ttyUSB0"));
            QCOMPARE(m_combo->Text(), QStringLiteral("ttyUSB0"));
            QCOMPARE(m_picks, settled);
            break;
        case Enter:
            QTest::keyClick(m_combo, Qt::Key_Return);
            if (m_combo->Text() != (settled.isEmpty() ? before : settled.back()))
                settled << m_combo->Text();
            QCOMPARE(m_picks, settled); // at once
            break;
        case Pause:
            if (m_combo->Text() != (settled.isEmpty() ? before : settled.back()))
                settled << m_combo->Text();
            // Waits only when a pick is due. Otherwise the lists are already equal, and only the
            // quiet time below can show that nothing comes.
            if (settled.size() > m_picks.size())
                QTRY_COMPARE_WITH_TIMEOUT(m_picks, settled, 10000);
            // Nothing more comes after the pause (a second pick would follow at once).
            QTest::qWait(2 * QApplication::keyboardInputInterval());
            QCOMPARE(m_picks, settled);
            break;
        }
    }
    QVERIFY(!m_combo->view()->isVisible());
    // Checks the account kept above against the row's own list, so an error in the one does not
    // hide behind the other.
    QCOMPARE(m_picks, expectedPicks);
    QCOMPARE(m_port->Port(), portName);

    // The port still has its old name here, so a rescan that selected by the port would fall back
    // from, say, COM3 to COM1. The operator's choice has to win.
    const QString chosen = m_combo->Text();
    m_combo->rescan();
    QCOMPARE(m_picks, expectedPicks);
    QCOMPARE(m_combo->Text(), chosen);
}

void tst_ComComboBox::leavingTheListSettlesTheSteps()
{
    for (const char *name : {"COM1", "COM2", "COM3"})
        plugIn(QLatin1String(name));
    bindTo(QStringLiteral("COM1"));
    QWidget window;
    auto *other = new QLineEdit(&window);
    m_combo->setParent(&window);
    m_combo->move(0, 40);
    // Declared after the window and so run before the window's destructor, which would otherwise
    // delete the combo as its child. This holds for an early return from a failed check as well.
    const auto giveBack = qScopeGuard([this] { m_combo->setParent(nullptr); }); // cleanup() deletes it
    window.show();
    window.activateWindow();
    // Focus changes reach the widgets only in an active window, and the test depends on the combo
    // losing its focus.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    m_combo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_combo, Qt::Key_Down);
    QTest::keyClick(m_combo, Qt::Key_Down);
    QCOMPARE(m_picks, QStringList());
    other->setFocus(Qt::TabFocusReason);
    QCOMPARE(m_picks, QStringList{QStringLiteral("COM3")}); // at once
}

void tst_ComComboBox::pickFromPopupEmitsChange()
{
    plugIn(QStringLiteral("COM1"));
    plugIn(QStringLiteral("ttyUSB0"));
    bindTo(QStringLiteral("COM1"));
    m_combo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_combo));

    m_combo->showPopup();
    QAbstractItemView *view = m_combo->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 10000);
    // The rectangle is in viewport coordinates, so the click has to go to the viewport and not to
    // the view. Row 1 is ttyUSB0.
    const QRect item = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());

    QTRY_COMPARE_WITH_TIMEOUT(m_picks, QStringList{QStringLiteral("ttyUSB0")}, 10000);
    QCOMPARE(m_port->Port(), QStringLiteral("COM1"));
}

// A 200-character link name and one whose bytes are no UTF-8, as simulators and scripts may
// publish: the opened list stays about as wide as the field, the whole name in the tooltip,
// and the odd name is listed and, picked, opens its own device.
void tst_ComComboBox::longAndUndecodableNames()
{
    // 4 + 196 = 200 characters.
    const QString longName = QStringLiteral("sim-") + QString(196, QLatin1Char('x'));
    plugIn(QStringLiteral("COM1"));
    plugIn(longName);
    PtyPair odd;
    const QByteArray oddBytes("odd-\xff\xfe-port");
    // The path is put together as bytes because 0xff and 0xfe never occur in UTF-8, and a normally
    // decoded string would lose them.
    const QByteArray oddLink = fileNameToBytes(m_tree->path(QStringLiteral("dev"))) + '/' + oddBytes;
    QCOMPARE(::symlink(QFile::encodeName(odd.slavePath()).constData(), oddLink.constData()), 0);
    // The temporary folder goes by Qt's names, which cannot reach this one.
    const auto removeOdd = qScopeGuard([&] { ::unlink(oddLink.constData()); });
    bindTo(QStringLiteral("COM1"));
    // The combo does not set the port itself, so this listener passes the pick on, as the open at
    // the end needs.
    connect(m_combo, &TComComboBox::Change, m_port, [this] { m_port->setPort(m_combo->Text()); });
    m_combo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_combo));

    m_combo->showPopup();
    QAbstractItemView *view = m_combo->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 10000);
    QCOMPARE(m_combo->count(), 3);
    // The limit is ten average characters more than the longest shown text, or the width of the
    // field if that is larger.
    const int widest = m_combo->fontMetrics().averageCharWidth() * (TComComboBox::MaxShownChars + 10);
    QVERIFY2(view->window()->width() <= std::max(widest, m_combo->width()),
             qPrintable(QStringLiteral("the opened list is %1 px wide").arg(view->window()->width())));
    // Searched by the full name, since the item's text is cut and holds an ellipsis.
    const int longIndex = m_combo->findData(longName, TComComboBox::NameRole);
    QVERIFY(longIndex >= 0);
    QVERIFY(m_combo->itemText(longIndex).contains(QChar(0x2026)));
    QCOMPARE(view->model()->index(longIndex, 0).data(Qt::ToolTipRole).toString(), longName);

    const int oddIndex = m_combo->findData(fileNameFromBytes(oddBytes), TComComboBox::NameRole);
    QVERIFY2(oddIndex >= 0, qPrintable(items(*m_combo).join(QLatin1Char('|'))));
    QCOMPARE(m_combo->itemText(oddIndex), QStringLiteral("odd-\uFFFD\uFFFD-port"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(oddIndex, 0)).center());
    QTRY_COMPARE_WITH_TIMEOUT(m_picks.size(), 1, 10000);
    // The port was given Text(), so that must carry the real name: the two replacement characters
    // shown in the list could not be turned back into the bytes of the link.
    m_port->Open();
    QVERIFY(m_port->Connected());
    m_port->WriteStr(QStringLiteral("GetLog\r\n"));
    // Read at the other end of the odd device's own pseudo-terminal, which proves that this device
    // was opened. The command is 6 characters and a line end, 8 bytes.
    QCOMPARE(odd.read(8), QByteArray("GetLog\r\n"));
}

QTEST_MAIN(tst_ComComboBox)
#include "tst_comcombobox.moc"
