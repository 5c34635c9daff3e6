// The panel's clock seam: the local offset it keeps across a flood's readings follows a change
// of daylight saving on the second it happens, and a change of the zone from the next second on.

#include "serial/PanelClock.h"

#include <QTest>

#include <ctime>

namespace {

// tzset makes the C library read TZ again; without it, conversions could go on using the zone
// loaded earlier.
void setZone(const char *zone)
{
    qputenv("TZ", zone);
    ::tzset();
}

qint64 utc(const QString &when)
{
    // The trailing Z fixes the text to UTC, so the result is the same whichever zone setZone has
    // chosen.
    return QDateTime::fromString(when, Qt::ISODateWithMs).toMSecsSinceEpoch();
}

} // namespace

class TestPanelClock : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this after every data row too, also after a failed one, so a zone set by one row
    // does not reach the next.
    void cleanup() { setZone("UTC"); }
    void offsetAcrossDaylightSaving_data();
    void offsetAcrossDaylightSaving();
    void zoneChangeFollowed();
    void localTimeIsTheWallClocks();
};

void TestPanelClock::offsetAcrossDaylightSaving_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("at");
    QTest::addColumn<int>("offsetBefore");
    QTest::addColumn<int>("offsetAt");
    QTest::newRow("Berlin into summer time") << "Europe/Berlin" << "2026-03-29T00:59:59.999Z"
                                             << "2026-03-29T01:00:00.000Z" << 3600 << 7200;
    QTest::newRow("Berlin back to winter time") << "Europe/Berlin" << "2026-10-25T00:59:59.999Z"
                                                << "2026-10-25T01:00:00.000Z" << 7200 << 3600;
    // 07:00 UTC is 02:00 at five hours behind, the moment local clocks jump to 03:00.
    QTest::newRow("New York into summer time") << "America/New_York" << "2026-03-08T06:59:59.999Z"
                                               << "2026-03-08T07:00:00.000Z" << -5 * 3600 << -4 * 3600;
}

void TestPanelClock::offsetAcrossDaylightSaving()
{
    QFETCH(QString, zone);
    QFETCH(QString, before);
    QFETCH(QString, at);
    QFETCH(int, offsetBefore);
    QFETCH(int, offsetAt);
    // The zone has to be set before the first reading. The loop then takes ten readings, from 999
    // ms before the row's "before" up to it: 00:59:59.000 to 00:59:59.999 for Berlin.
    setZone(qPrintable(zone));
    // A flood's readings in the second before, then the change.
    for (int ms = 999; ms >= 0; ms -= 111)
        QCOMPARE(PanelClock::offsetFromUtc(utc(before) - ms), offsetBefore);
    // One millisecond after the last reading, so an offset kept from the loop must already be
    // given up here.
    QCOMPARE(PanelClock::offsetFromUtc(utc(at)), offsetAt);
    QCOMPARE(PanelClock::localTime(utc(at)).time(), QDateTime::fromMSecsSinceEpoch(utc(at)).time());
}

void TestPanelClock::zoneChangeFollowed()
{
    setZone("Europe/Berlin");
    const qint64 t = utc(QStringLiteral("2026-07-01T12:00:00.000Z"));
    QCOMPARE(PanelClock::offsetFromUtc(t), 7200);
    setZone("Asia/Tokyo");
    // The same second could still answer with Berlin's offset, hence the step of 1000 ms.
    QCOMPARE(PanelClock::offsetFromUtc(t + 1000), 9 * 3600);
    QCOMPARE(PanelClock::localTime(t + 1000).toString(QStringLiteral("HH:mm:ss")), QStringLiteral("21:00:01"));
}

void TestPanelClock::localTimeIsTheWallClocks()
{
    setZone("Europe/Berlin");
    const QDateTime system = QDateTime::currentDateTime();
    const QDateTime panel = PanelClock::localNow();
    // The two clocks are read one after the other, so a second may turn over in between.
    QVERIFY(qAbs(system.secsTo(panel)) <= 1);
    QCOMPARE(panel.offsetFromUtc(), system.offsetFromUtc());
}

QTEST_GUILESS_MAIN(TestPanelClock)
#include "tst_panelclock.moc"
