// What a key press means to the panel's fields: whether it types its text, moves the focus or
// the cursor, is Enter, or recalls a command.

#include "main/keys/Keys.h"

#include <QKeyEvent>
#include <QTest>

class TestKeys : public QObject
{
    Q_OBJECT

private slots:
    void typesText_data();
    void typesText();
    void kinds_data();
    void kinds();
};

void TestKeys::typesText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("types");
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Ctrl and Alt together have to count as typing, although Ctrl alone does not. Otherwise
    // characters such as @ could not be entered on layouts that need AltGr.
    const int altGr = Qt::ControlModifier | Qt::AltModifier; // as AltGr arrives on Windows
    QTest::newRow("a digit") << int(Qt::Key_5) << none << "5" << true;
    QTest::newRow("a capital with Shift") << int(Qt::Key_A) << int(Qt::ShiftModifier) << "A" << true;
    QTest::newRow("a keypad digit") << int(Qt::Key_7) << int(Qt::KeypadModifier) << "7" << true;
    // Ctrl+V may arrive with the control character 0x16 or with a plain v. Neither types, so the
    // text alone cannot decide and the modifiers have to be looked at too.
    QTest::newRow("Ctrl+V with its control character") << int(Qt::Key_V) << ctrl << "\x16" << false;
    QTest::newRow("Ctrl+V with a plain v") << int(Qt::Key_V) << ctrl << "v" << false;
    QTest::newRow("Ctrl with a digit") << int(Qt::Key_7) << ctrl << "7" << false;
    QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << ctrlShift << "\x1a" << false;
    QTest::newRow("AltGr+@") << int(Qt::Key_At) << altGr << "@" << true;
    QTest::newRow("AltGr with a digit") << int(Qt::Key_5) << altGr << "5" << true;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << "\b" << false;
    QTest::newRow("Return") << int(Qt::Key_Return) << none << "\r" << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << none << "\x1b" << false;
    // Delete brings a text as well, but 0x7F is a control character like those of Backspace,
    // Return and Escape above.
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << "\x7f" << false;
    QTest::newRow("a modifier alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "" << false;
    // An invisible format character still counts as text, and here Ctrl does not turn it into a
    // shortcut as it does for v or 7.
    QTest::newRow("a left-to-right mark, with Ctrl too")
        << int(Qt::Key_unknown) << ctrl << QStringLiteral("\u200E") << true;
    QTest::newRow("a private-use character") << int(Qt::Key_unknown) << none << QStringLiteral("\uE000") << true;
    // U+1F600 takes two QChars, 0xD83D and 0xDE00, so the pair has to be judged as one character.
    // The next row has the first half alone, which is no character and types nothing.
    QTest::newRow("a character beyond 16 bits")
        << int(Qt::Key_unknown) << none << QString::fromUcs4(U"\U0001F600") << true;
    QTest::newRow("half of such a character") << int(Qt::Key_unknown) << none << QString(QChar(0xD83D)) << false;
}

void TestKeys::typesText()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    // The event is only built and passed to the function, never sent, so no widget or focus is
    // involved.
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QTEST(::typesText(&event), "types");
}

void TestKeys::kinds_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The letters stand in the order in which kinds() appends them, so a key that is both is
    // written NU, not UN. An empty string means none of the three.
    QTest::addColumn<QString>("kinds"); // N navigates, E Enter, U Up or Down
    const int none = Qt::NoModifier;
    const int keypad = Qt::KeypadModifier;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << "N";
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "N";
    QTest::newRow("Left") << int(Qt::Key_Left) << none << "N";
    QTest::newRow("Shift+Right") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << "N";
    QTest::newRow("Home") << int(Qt::Key_Home) << none << "N";
    QTest::newRow("End") << int(Qt::Key_End) << none << "N";
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << none << "N";
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << "N";
    // Plain Up belongs to two kinds. With Shift or Ctrl, as in the rows below, it still navigates
    // but is no longer U.
    QTest::newRow("Up") << int(Qt::Key_Up) << none << "NU";
    // The keypad flag only says where the key sits, so it does not count as a held modifier.
    QTest::newRow("the keypad's Down") << int(Qt::Key_Down) << keypad << "NU";
    QTest::newRow("Shift+Up") << int(Qt::Key_Up) << int(Qt::ShiftModifier) << "N";
    QTest::newRow("Ctrl+Down") << int(Qt::Key_Down) << int(Qt::ControlModifier) << "N";
    QTest::newRow("Return") << int(Qt::Key_Return) << none << "E";
    QTest::newRow("the keypad's Enter") << int(Qt::Key_Enter) << keypad << "E";
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "";
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << "";
    // Alt has to be noticed even though the keypad flag is set beside it, so ignoring that flag
    // must not ignore the rest.
    QTest::newRow("Alt+Enter") << int(Qt::Key_Enter) << int(Qt::AltModifier | Qt::KeypadModifier) << "";
    QTest::newRow("Space") << int(Qt::Key_Space) << none << "";
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << "";
    QTest::newRow("a letter") << int(Qt::Key_A) << none << "";
}

void TestKeys::kinds()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QString kinds;
    // All three questions are put to every key, with no else between them, so a row also fails
    // when a function claims a key that it should leave alone.
    if (navigates(&event))
        kinds += QLatin1Char('N');
    if (isEnter(&event))
        kinds += QLatin1Char('E');
    if (isUpOrDown(&event))
        kinds += QLatin1Char('U');
    QTEST(kinds, "kinds");
}

QTEST_GUILESS_MAIN(TestKeys)
#include "tst_keys.moc"
