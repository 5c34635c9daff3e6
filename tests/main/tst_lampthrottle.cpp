// When the lamps are drawn: at once on an idle line, at most once a frame in a flood, and the
// last colours of a flood never left undrawn.

#include "main/lamps/LampThrottle.h"

#include <QTest>

using Draw = LampThrottle::Draw;
// Lets a Draw be kept in a QVariant, which the "draw" column of step_data() needs. The macro must
// stand outside any namespace or class.
Q_DECLARE_METATYPE(LampThrottle::Draw)

class TestLampThrottle : public QObject
{
    Q_OBJECT

private slots:
    void flood_data();
    void flood();
    void step_data();
    void step();
    void idleDrawnAtOnce();
    void floodDrawnInTheEnd();
};

void TestLampThrottle::flood_data()
{
    QTest::addColumn<int>("readBytes");
    QTest::addColumn<bool>("moreWaiting");
    QTest::addColumn<bool>("flood");
    QTest::newRow("a few bytes: idle") << 32 << false << false;
    // Together with the next row this pins the limit: 1023 bytes are idle, 1024 a flood.
    QTest::newRow("just below a flood's read") << 1023 << false << false;
    QTest::newRow("a flood's read") << 1024 << false << true;
    QTest::newRow("a whole pseudo-terminal read") << 4096 << false << true;
    // Either sign is enough: three bytes are far below the limit, but more waiting makes it a
    // flood.
    QTest::newRow("a few bytes with more waiting") << 3 << true << true;
}

void TestLampThrottle::flood()
{
    QFETCH(int, readBytes);
    QFETCH(bool, moreWaiting);
    QTEST(LampThrottle::isFlood(readBytes, moreWaiting), "flood");
}

void TestLampThrottle::step_data()
{
    QTest::addColumn<bool>("flood");
    QTest::addColumn<int>("sinceDrawnMs"); // negative: never drawn
    QTest::addColumn<bool>("frameSet");
    QTest::addColumn<Draw>("draw");
    QTest::addColumn<int>("inMs");
    // Drawn only 2 ms ago, yet not put off: on an idle line the time since the last draw doesn't
    // count.
    QTest::newRow("idle: on the screen at once") << false << 2 << false << Draw::OnScreenAtOnce << 0;
    QTest::newRow("idle while a frame is set: at once all the same") << false << 2 << true << Draw::OnScreenAtOnce
                                                                     << 0;
    QTest::newRow("idle, never drawn") << false << -1 << false << Draw::OnScreenAtOnce << 0;
    QTest::newRow("flood, never drawn: at once") << true << -1 << false << Draw::AtOnce << 0;
    // A frame is 16 ms, and a draw exactly that old no longer holds the next one back.
    QTest::newRow("flood, a frame since the last draw") << true << 16 << false << Draw::AtOnce << 0;
    QTest::newRow("flood, long since the last draw") << true << 5000 << false << Draw::AtOnce << 0;
    QTest::newRow("flood, just drawn: a frame later") << true << 0 << false << Draw::InFrame << 16;
    // 16 - 5 = 11 ms remain, so draws in a flood stay a whole frame apart.
    QTest::newRow("flood, drawn 5 ms ago: the frame's rest") << true << 5 << false << Draw::InFrame << 11;
    QTest::newRow("flood, drawn 15 ms ago") << true << 15 << false << Draw::InFrame << 1;
    // The frame already set will draw the newest colours too, so no second one is asked for and
    // the wait is 0.
    QTest::newRow("flood, a frame already set") << true << 5 << true << Draw::FrameSet << 0;
}

void TestLampThrottle::step()
{
    QFETCH(bool, flood);
    QFETCH(int, sinceDrawnMs);
    QFETCH(bool, frameSet);
    QFETCH(Draw, draw);
    QFETCH(int, inMs);
    // The parentheses around the expected Step keep the comma within its braces from being read as
    // another macro argument.
    QCOMPARE(LampThrottle::step(flood, sinceDrawnMs, frameSet), (LampThrottle::Step{draw, inMs}));
}

void TestLampThrottle::idleDrawnAtOnce()
{
    QList<bool> draws; // onScreenAtOnce of each draw
    // The callback writes to draws by reference, so the list is declared first and outlives the
    // throttle.
    LampThrottle throttle([&draws](bool onScreenAtOnce) { draws << onScreenAtOnce; });
    throttle.received(8, false);
    throttle.received(8, false); // the next answer too, however soon
    // Compared without running the event loop: both draws must have happened inside received()
    // itself.
    QCOMPARE(draws, (QList<bool>{true, true}));
}

void TestLampThrottle::floodDrawnInTheEnd()
{
    QList<bool> draws;
    LampThrottle throttle([&draws](bool onScreenAtOnce) { draws << onScreenAtOnce; });
    // A flood's draw passes false even when it comes at once; true is for the idle line.
    throttle.received(4096, true);
    QCOMPARE(draws, QList<bool>{false}); // the flood's first read is drawn at once
    // QTRY_COMPARE processes events while it waits, so a draw put off to the frame can arrive. It
    // takes either outcome, since a slow machine may let 16 ms pass between the two reads.
    throttle.received(4096, true);
    // The second read's colours are drawn now or a frame later, but drawn.
    QTRY_COMPARE(draws, (QList<bool>{false, false}));
}

QTEST_GUILESS_MAIN(TestLampThrottle)
#include "tst_lampthrottle.moc"
