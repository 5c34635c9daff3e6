// The output field's keys without the window: Up and Down recall the commands sent, every
// other character a key brings goes to the key-press handler, and a held Enter is told once.

#include "main/keys/CommandHistory.h"
#include "main/keys/OutputField.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

// Sends one synthetic key press per table row to a bare QLineEdit, then compares what the handler
// was told and what the field holds with the row's last two columns. Qt Test calls keys_data() for
// the rows and then keys() once per row, so each row starts with its own history, field and
// record. The event is delivered synchronously, so both results can be read as soon as it returns.
class TestOutputField : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
};

void TestOutputField::keys_data()
{
    // The handler records what it is told and drops "x" from the field.
    QTest::addColumn<QStringList>("sent"); // the history
    QTest::addColumn<QString>("shown");    // the field before, the cursor at its end
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("field"); // the field after

    const QStringList none;
    // Oldest first, as keys() adds them in this order: "GetLog" is the newest, so one Up shows it.
    const QStringList two{QStringLiteral("START"), QStringLiteral("GetLog")};
    const int plain = Qt::NoModifier;
    QTest::newRow("a letter: told, and typed") << none << "" << int(Qt::Key_A) << plain << "a" << false << "a" << "a";
    QTest::newRow("a held letter: told each time")
        << none << "a" << int(Qt::Key_A) << plain << "a" << true << "a" << "aa";
    QTest::newRow("a key the handler drops") << none << "" << int(Qt::Key_X) << plain << "x" << false << "x" << "";
    QTest::newRow("Return: told as CR") << none << "START" << int(Qt::Key_Return) << plain << "\r" << false << "\r"
                                        << "START";
    QTest::newRow("the keypad's Enter: told as CR")
        << none << "START" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << false << "\r" << "START";
    // Differs from the plain Return row only in autoRepeat, which is what must leave "told" empty.
    QTest::newRow("a held Return: not told again")
        << none << "START" << int(Qt::Key_Return) << plain << "\r" << true << "" << "START";
    QTest::newRow("Ctrl+A: its control character told, the field selects")
        << none << "ab" << int(Qt::Key_A) << int(Qt::ControlModifier) << "\x01" << false << "\x01" << "ab";
    // The cursor is at the end, so Delete has nothing to remove and "ab" stays.
    QTest::newRow("Delete's character is not told")
        << none << "ab" << int(Qt::Key_Delete) << plain << "\x7f" << false << "" << "ab";
    QTest::newRow("Tab is not told") << none << "ab" << int(Qt::Key_Tab) << plain << "\t" << false << "" << "ab";
    QTest::newRow("Left is not told") << none << "ab" << int(Qt::Key_Left) << plain << "" << false << "" << "ab";
    QTest::newRow("Up recalls the newest") << two << "" << int(Qt::Key_Up) << plain << "" << false << "" << "GetLog";
    // The recalled command replaces the half-typed "ST" rather than being added to it.
    QTest::newRow("the keypad's Up recalls")
        << two << "ST" << int(Qt::Key_Up) << int(Qt::KeypadModifier) << "" << false << "" << "GetLog";
    QTest::newRow("Up with nothing sent leaves the field")
        << none << "ab" << int(Qt::Key_Up) << plain << "" << false << "" << "ab";
    QTest::newRow("Down before Up leaves the field")
        << two << "ab" << int(Qt::Key_Down) << plain << "" << false << "" << "ab";
    QTest::newRow("Shift+Up is no recall")
        << two << "ab" << int(Qt::Key_Up) << int(Qt::ShiftModifier) << "" << false << "" << "ab";
}

void TestOutputField::keys()
{
    QFETCH(QStringList, sent);
    QFETCH(QString, shown);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, autoRepeat);
    CommandHistory history;
    for (const QString &command : sent)
        history.add(command);
    QLineEdit field(shown);
    QString told;
    // The character comes by reference, so the handler can change what the field gets. It is
    // recorded before it is zeroed: for "x", told becomes "x" while the field stays empty.
    OutputFieldKeys::install(&field, &history, [&told](QChar &c) {
        told += c;
        if (c == u'x')
            c = QChar(0);
    });

    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text, autoRepeat);
    QCoreApplication::sendEvent(&field, &press);
    // A failed QTEST returns at once, so the field is compared only when the told text matched.
    QTEST(told, "told");
    QTEST(field.text(), "field");
}

QTEST_MAIN(TestOutputField)
#include "tst_outputfield.moc"
