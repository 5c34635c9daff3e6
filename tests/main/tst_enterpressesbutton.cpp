// Enter on a focused button presses it as Space does, once however long it is held; every
// other key is left to the button.

#include "main/keys/EnterPressesButton.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Notes the key presses that get past the filters installed after it.
class PassedKeys : public QObject
{
public:
    int passed = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        passed += event->type() == QEvent::KeyPress;
        return false;
    }
};

} // namespace

class TestEnterPressesButton : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
};

void TestEnterPressesButton::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("passed"); // left to the button
    const int none = Qt::NoModifier;
    QTest::newRow("Return presses") << int(Qt::Key_Return) << none << "\r" << false << 1 << false;
    QTest::newRow("the keypad's Enter presses")
        << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << false << 1 << false;
    QTest::newRow("held Return: a repeat presses nothing and goes nowhere")
        << int(Qt::Key_Return) << none << "\r" << true << 0 << false;
    QTest::newRow("Shift+Return is no press") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "\r" << false << 0
                                              << true;
    QTest::newRow("Ctrl+Return is no press") << int(Qt::Key_Return) << int(Qt::ControlModifier) << "\r" << false
                                             << 0 << true;
    QTest::newRow("Space is the button's own") << int(Qt::Key_Space) << none << " " << false << 0 << true;
    QTest::newRow("a letter is the button's own") << int(Qt::Key_A) << none << "a" << false << 0 << true;
}

void TestEnterPressesButton::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, autoRepeat);
    QPushButton button(QStringLiteral("Send"));
    PassedKeys passed;
    button.installEventFilter(&passed); // installed first, so it sees what the filter leaves
    EnterPressesButton::install(&button);
    QSignalSpy clicks(&button, &QPushButton::clicked);
    QVERIFY(clicks.isValid());

    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text, autoRepeat);
    QCoreApplication::sendEvent(&button, &press);
    QTEST(int(clicks.count()), "clicks");
    QTEST(passed.passed == 1, "passed");
}

QTEST_MAIN(TestEnterPressesButton)
#include "tst_enterpressesbutton.moc"
