// The output field's command history, without a window: what Up and Down show after which
// sends and edits.

#include "main/keys/CommandHistory.h"

#include <QTest>

// Replays scripted sends, edits and key presses against a CommandHistory, with a plain string in
// the field's place, and compares what that string holds after each step. A second table only adds
// commands and compares the list the history then gives back. Each data function fills the rows
// for the test of the same name, which Qt Test runs once per row. The history is made inside the
// test, so no row sees another's commands.
class TestCommandHistory : public QObject
{
    Q_OBJECT

private slots:
    void browse_data();
    void browse();
    void stored_data();
    void stored();
};

void TestCommandHistory::browse_data()
{
    // Steps: "send X" (X typed and sent; the field keeps it), "type X" (the field now holds X),
    // "Up", "Down". After each step, what the field shows.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("nothing sent: Up and Down leave the typing")
        << QStringList{"type STA", "Up", "Down"} << QStringList{"STA", "STA", "STA"};
    // After the two sends the field still holds GetLog, the newest command, so the first Up passes
    // over it to START. The second Up finds nothing older and START stays.
    QTest::newRow("Up after a send goes to the one before")
        << QStringList{"send START", "send GetLog", "Up", "Up", "Down"}
        << QStringList{"START", "GetLog", "START", "START", "GetLog"};
    QTest::newRow("Up from typing, Down past the newest gives the typing back")
        << QStringList{"send START", "send GetLog", "type ST", "Up", "Up", "Down", "Down", "Down"}
        << QStringList{"START", "GetLog", "ST", "GetLog", "START", "GetLog", "ST", "ST"};
    QTest::newRow("Up stops at the oldest")
        << QStringList{"send A", "send B", "type x", "Up", "Up", "Up", "Up"}
        << QStringList{"A", "B", "x", "B", "A", "A", "A"};
    QTest::newRow("Down without Up does nothing")
        << QStringList{"send A", "type x", "Down"} << QStringList{"A", "x", "x"};
    QTest::newRow("an emptied field comes back empty")
        << QStringList{"send A", "type ", "Up", "Down"} << QStringList{"A", "", "A", ""};
    QTest::newRow("a command sent twice in a row is one step")
        << QStringList{"send A", "send B", "send B", "type x", "Up", "Up"}
        << QStringList{"A", "B", "B", "x", "B", "A"};
    QTest::newRow("the same command apart is two steps")
        << QStringList{"send A", "send B", "send A", "type x", "Up", "Up", "Up"}
        << QStringList{"A", "B", "A", "x", "A", "B", "A"};
    QTest::newRow("an empty send is not kept")
        << QStringList{"send A", "send ", "Up", "Up"} << QStringList{"A", "", "A", "A"};
    // B is edited to B2 before the second Up, which carries B2 into older(). Down therefore
    // returns to B2, not to B, and one more Down reaches the typing x.
    QTest::newRow("an edit while browsing is kept until the next send")
        << QStringList{"send A", "send B", "type x", "Up", "type B2", "Up", "Down", "Down", "Up"}
        << QStringList{"A", "B", "x", "B", "B2", "A", "B2", "x", "B2"};
    // A2 is typed over the recalled A and then sent. The Ups afterwards still meet B and A, so the
    // edit has not replaced the older entry.
    QTest::newRow("a send ends browsing; the history holds the commands as sent")
        << QStringList{"send A", "send B", "Up", "type A2", "send A2", "Up", "Up", "Up"}
        << QStringList{"A", "B", "A", "A2", "A2", "B", "A", "A"};
    QTest::newRow("an edit of the newest after a send comes back with Down")
        << QStringList{"send A", "send B", "type B!", "Up", "Down"} << QStringList{"A", "B", "B!", "B", "B!"};
}

void TestCommandHistory::browse()
{
    QFETCH(QStringList, steps);
    CommandHistory history;
    QString field;
    QStringList shown;
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1String("send "))) {
            // Both prefixes are five characters long with their space, so "send " alone sends an
            // empty command.
            field = step.mid(5);
            history.add(field);
        } else if (step.startsWith(QLatin1String("type "))) {
            field = step.mid(5);
        } else {
            // The history learns of edits only through the field's text passed in here. No result
            // means there is nowhere to go and the field stays as it is; an empty text recalled is
            // a result all the same.
            const auto recalled = step == QLatin1String("Up") ? history.older(field) : history.newer(field);
            if (recalled)
                field = *recalled;
        }
        shown << field;
    }
    QTEST(shown, "shown");
}

void TestCommandHistory::stored_data()
{
    QTest::addColumn<QStringList>("sends");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("each once, in order") << QStringList{"A", "B", "C"} << QStringList{"A", "B", "C"};
    QTest::newRow("repeats in a row once") << QStringList{"A", "A", "B", "B", "B"} << QStringList{"A", "B"};
    QTest::newRow("repeats apart each time") << QStringList{"A", "B", "A"} << QStringList{"A", "B", "A"};
    // The empty send between the two A's does not part them: they count as sent in a row, and one
    // is kept.
    QTest::newRow("empty sends left out") << QStringList{"", "A", "", "A"} << QStringList{"A"};
    QTest::newRow("spaces are part of a command") << QStringList{"A", "A ", " A"} << QStringList{"A", "A ", " A"};
    QTest::newRow("case counts") << QStringList{"getlog", "GetLog"} << QStringList{"getlog", "GetLog"};
}

void TestCommandHistory::stored()
{
    QFETCH(QStringList, sends);
    CommandHistory history;
    for (const QString &command : sends)
        history.add(command);
    QTEST(history.sent(), "kept");
}

QTEST_GUILESS_MAIN(TestCommandHistory)
#include "tst_commandhistory.moc"
