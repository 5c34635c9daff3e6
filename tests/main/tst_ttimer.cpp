// The poll timer: setting the interval it has goes on with the running period, another one
// restarts it, 0 stops it.

#include "main/TTimer.h"

#include <QSignalSpy>
#include <QTest>

class TestTTimer : public QObject
{
    Q_OBJECT

private slots:
    void interval();
};

void TestTTimer::interval()
{
    TTimer timer;
    timer.setInterval(100000);
    QVERIFY(timer.isActive());
    QTRY_VERIFY(timer.remainingTime() < 99950);
    const int before = timer.remainingTime();

    timer.setInterval(100000); // same value: the period goes on
    QVERIFY(timer.remainingTime() <= before);

    timer.setInterval(50000); // another value: restarted from now
    QVERIFY(timer.remainingTime() > 49000);
    QCOMPARE(timer.Interval(), 50000);

    timer.setInterval(0);
    QVERIFY(!timer.isActive());
    timer.setInterval(0);
    QVERIFY(!timer.isActive());

    QSignalSpy ticks(&timer, &TTimer::timeout);
    timer.setInterval(20); // back to non-zero: ticking again
    QVERIFY(timer.isActive());
    QVERIFY(ticks.wait(5000));
}

QTEST_GUILESS_MAIN(TestTTimer)
#include "tst_ttimer.moc"
