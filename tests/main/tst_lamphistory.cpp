// A lamp's last hour: the spans kept across link drops, stale marks and the hour's edge, what a
// screen reader is told of it, and the bound that keeps a flood from growing it.

#include "main/lamps/LampHistory.h"

#include <QDateTime>
#include <QTest>

using State = LampHistory::State;

namespace {

// Every clock text is placed on this one day, so later texts are later times and no row can cross
// midnight.
const QDate Day(2026, 3, 1);

qint64 at(const QString &clock)
{
    // Local time, which clock() also reads back, so texts survive the round trip in whatever time
    // zone the test runs. A text that doesn't fit HH:mm:ss is not rejected: Qt takes midnight for
    // an invalid time on a valid date.
    return QDateTime(Day, QTime::fromString(clock, QStringLiteral("HH:mm:ss"))).toMSecsSinceEpoch();
}

QString clock(qint64 ms)
{
    // The date and the milliseconds are dropped, so two times less than a second apart can read
    // the same.
    return QDateTime::fromMSecsSinceEpoch(ms).time().toString(QStringLiteral("HH:mm:ss"));
}

const char *shortName(State state)
{
    // Without a default case the compiler can warn when a state is added and not named here; the
    // return after the switch serves values outside the enumeration.
    switch (state) {
    case State::NoLink:
        return "nolink";
    case State::Off:
        return "off";
    case State::On:
        return "on";
    case State::Stale:
        return "stale";
    }
    return "?";
}

State stateNamed(const QString &name)
{
    // Searches through shortName() rather than keeping a second table, so both directions agree. A
    // new state must be added to this list as well, or its name ends the test program below.
    for (State s : {State::NoLink, State::Off, State::On, State::Stale})
        if (name == QLatin1String(shortName(s)))
            return s;
    qFatal("no state %s", qPrintable(name));
}

// "on@02:13:05 off@02:15:40": the changes, in the order the window reports them.
LampHistory historyOf(const QString &changes)
{
    // Changes go in as written, unsorted, so a row can also give one that is dated too early. An
    // empty text has no parts and yields an empty history; any other part needs its "@", or
    // parts[1] is out of range.
    LampHistory history;
    for (const QString &change : changes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = change.split(QLatin1Char('@'));
        history.set(stateNamed(parts[0]), at(parts[1]));
    }
    return history;
}

// Spans are joined in the order given, so a comparison checks order, states and both ends at once.
// An empty list gives an empty text.
QString spansText(const QList<LampHistory::Span> &spans)
{
    QStringList out;
    for (const LampHistory::Span &span : spans)
        out << QStringLiteral("%1 %2-%3").arg(QLatin1String(shortName(span.state)), clock(span.from), clock(span.to));
    return out.join(QLatin1Char('|'));
}

} // namespace

class TestLampHistory : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test and calls the slot with the same name plus "_data"
    // first to fill its rows.
    void spans_data();
    void spans();
    void stateAt_data();
    void stateAt();
    void summary_data();
    void summary();
    void floodKeepsNewestChanges();
    void hourOldChangesGo();
};

void TestLampHistory::spans_data()
{
    QTest::addColumn<QString>("changes");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("spans");

    QTest::newRow("the panel started within the hour: nothing before it")
        << "nolink@02:00:00 off@02:05:00" << "02:30:00" << "nolink 02:00:00-02:05:00|off 02:05:00-02:30:00";
    // With now at 02:30:00 the hour starts at 01:30:00, so the state in force since 00:10:00 is
    // reported from there.
    QTest::newRow("a state older than the hour is cut at its edge") << "off@00:10:00" << "02:30:00"
                                                                      << "off 01:30:00-02:30:00";
    QTest::newRow("a span that ended before the hour is gone, the one across its edge cut")
        << "on@00:50:00 off@01:20:00 on@01:40:00" << "02:30:00" << "off 01:30:00-01:40:00|on 01:40:00-02:30:00";
    // "on" would end just where the hour starts, at 01:30:00. That leaves it no length, so no span
    // is reported for it.
    QTest::newRow("a change exactly at the hour's edge starts the hour")
        << "on@01:00:00 off@01:30:00" << "02:30:00" << "off 01:30:00-02:30:00";
    QTest::newRow("an alarm while the link was open, then a drop and the link back")
        << "nolink@02:00:00 off@02:05:00 on@02:13:05 nolink@02:14:00 on@02:14:30 off@02:15:40" << "02:20:00"
        << "nolink 02:00:00-02:05:00|off 02:05:00-02:13:05|on 02:13:05-02:14:00|nolink 02:14:00-02:14:30|"
           "on 02:14:30-02:15:40|off 02:15:40-02:20:00";
    QTest::newRow("stale between records, then confirmed again")
        << "on@02:00:00 stale@02:05:00 on@02:10:00" << "02:12:00"
        << "on 02:00:00-02:05:00|stale 02:05:00-02:10:00|on 02:10:00-02:12:00";
    QTest::newRow("stale, then the link drops: no link wins") << "off@02:00:00 stale@02:05:00 nolink@02:06:00"
                                                               << "02:10:00"
                                                               << "off 02:00:00-02:05:00|stale 02:05:00-02:06:00|"
                                                                  "nolink 02:06:00-02:10:00";
    QTest::newRow("the same state again is no change") << "on@02:00:00 on@02:05:00 on@02:09:00" << "02:10:00"
                                                        << "on 02:00:00-02:10:00";
    // "off" is moved from 01:50:00 to 02:00:00, the time of the change before it. "on" then lasts
    // no time and vanishes, and the spans stay in time order.
    QTest::newRow("a change dated before the last one counts at the last one's time")
        << "on@02:00:00 off@01:50:00" << "02:10:00" << "off 02:00:00-02:10:00";
    // The change at 02:20:00 lies after now and gives no span; the one before it ends at now
    // instead of at that change.
    QTest::newRow("now before a change: nothing beyond now") << "off@02:00:00 on@02:20:00" << "02:10:00"
                                                              << "off 02:00:00-02:10:00";
    QTest::newRow("nothing recorded: no spans") << "" << "02:10:00" << "";
}

void TestLampHistory::spans()
{
    QFETCH(QString, changes);
    QFETCH(QString, now);
    // QTEST compares with the "spans" column of the current row, so that column needs no QFETCH.
    QTEST(spansText(historyOf(changes).spans(at(now))), "spans");
}

void TestLampHistory::stateAt_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("state"); // "" for none
    const QString changes = QStringLiteral("nolink@02:00:00 off@02:05:00 on@02:13:05 off@02:15:40");
    // The hour reaches back to 01:20:00 here, but nothing is known before the first change, so
    // there is no state rather than a guessed one.
    QTest::newRow("before the first change") << "01:59:59" << "";
    // A span includes its start and excludes its end: at 02:13:05 "off" is already over.
    QTest::newRow("at a change: the new state") << "02:13:05" << "on";
    QTest::newRow("within a span") << "02:10:00" << "off";
    QTest::newRow("after the last change") << "02:19:00" << "off";
    QTest::newRow("after now") << "02:21:00" << "";
}

void TestLampHistory::stateAt()
{
    QFETCH(QString, when);
    const LampHistory history = historyOf(QStringLiteral("nolink@02:00:00 off@02:05:00 on@02:13:05 off@02:15:40"));
    const std::optional<State> state = history.stateAt(at(when), at(QStringLiteral("02:20:00")));
    // A missing state becomes a null QString, which Qt compares as equal to the "" in the rows.
    QTEST(state ? QString::fromLatin1(shortName(*state)) : QString(), "state");
}

void TestLampHistory::summary_data()
{
    QTest::addColumn<QString>("changes");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("summary");
    QTest::newRow("the last alarm and how often")
        << "off@01:50:00 on@02:00:00 off@02:01:00 on@02:13:05 off@02:15:40" << "02:20:00"
        << "1 Alarm: on 02:13:05–02:15:40, twice in the last hour";
    QTest::newRow("an alarm that lasts") << "off@02:00:00 on@02:13:05" << "02:20:00"
                                         << "1 Alarm: on since 02:13:05, once in the last hour";
    QTest::newRow("never on") << "nolink@02:00:00 off@02:01:00" << "02:20:00"
                              << "1 Alarm: not on in the last hour";
    // Switched on at 01:00:00, but the hour starts at 01:30:00: the span is cut there and still
    // counts as one time.
    QTest::newRow("on across the hour's edge counts from the edge")
        << "on@01:00:00 off@01:40:00" << "02:30:00" << "1 Alarm: on 01:30:00–01:40:00, once in the last hour";
    QTest::newRow("three times, and no link now")
        << "on@02:00:00 off@02:01:00 on@02:02:00 off@02:03:00 on@02:04:00 nolink@02:05:00" << "02:10:00"
        << "1 Alarm: on 02:04:00–02:05:00, 3 times in the last hour; now no link (closed or waiting)";
    QTest::newRow("on, then stale: on until the mark") << "on@02:00:00 stale@02:05:00" << "02:10:00"
                                                        << "1 Alarm: on 02:00:00–02:05:00, once in the last hour; "
                                                           "now stale";
    // The history keeps the monotonic clock; the times of day are the wall clock's as it runs now.
    QTest::newRow("wall clock set back an hour") << "off@02:00:00 on@02:13:05" << "02:20:00 wall 01:20:00"
                                                 << "1 Alarm: on since 01:13:05, once in the last hour";
    QTest::newRow("wall clock set on two hours") << "on@02:00:00 off@02:01:00" << "02:20:00 wall 04:20:00"
                                                 << "1 Alarm: on 04:00:00–04:01:00, once in the last hour";
}

void TestLampHistory::summary()
{
    QFETCH(QString, changes);
    QFETCH(QString, now);
    // "02:20:00": both clocks agree; "02:20:00 wall 01:20:00": the wall clock says otherwise.
    const QStringList clocks = now.split(QStringLiteral(" wall "));
    // Monotonic time first, wall time second. Without " wall " the list has one entry, so first()
    // and last() give both clocks the same time.
    const PanelClock::Reading reading{at(clocks.first()), at(clocks.last())};
    QTEST(historyOf(changes).summary(QStringLiteral("1 Alarm"), reading), "summary");
}

void TestLampHistory::floodKeepsNewestChanges()
{
    // A lamp switching every millisecond for longer than the bound: memory stays bounded and
    // the newest changes are the ones kept.
    LampHistory history;
    const qint64 t0 = at(QStringLiteral("02:00:00"));
    const int changes = int(LampHistory::MaxChanges) * 3;
    // The state alternates, so each call is a real change and set() must return true.
    for (int i = 0; i < changes; ++i)
        QVERIFY(history.set(i % 2 ? State::On : State::Off, t0 + i));
    QCOMPARE(history.changes(), LampHistory::MaxChanges);
    const QList<LampHistory::Span> spans = history.spans(t0 + changes);
    QCOMPARE(spans.size(), LampHistory::MaxChanges);
    // The changes lie at t0 to t0 + changes - 1. If the bound were 1000, 3000 would be made and
    // those from t0 + 2000 on kept.
    QCOMPARE(spans.first().from, t0 + changes - LampHistory::MaxChanges);
    QCOMPARE(spans.last().state, (changes - 1) % 2 ? State::On : State::Off);
    // Now is one millisecond after the last change, which gives that change a span of its own;
    // hence as many spans as changes.
    QCOMPARE(spans.last().to, t0 + changes);
}

void TestLampHistory::hourOldChangesGo()
{
    // A change a minute for three hours: only the hour's and the one in force at its start stay.
    LampHistory history;
    const qint64 t0 = at(QStringLiteral("00:00:00"));
    for (int minute = 0; minute <= 180; ++minute)
        history.set(minute % 2 ? State::On : State::Off, t0 + minute * 60000);
    // The last change is at minute 180, so the hour starts at minute 120. Minutes 120 to 180 make
    // 61 changes, the first of them being the one in force at the start.
    QCOMPARE(history.changes(), 61);
    // One fewer than the changes: now is the very time of the last change, so its span would have
    // no length.
    QCOMPARE(history.spans(t0 + 180 * 60000).size(), 60);
}

QTEST_GUILESS_MAIN(TestLampHistory)
#include "tst_lamphistory.moc"
