/*
 * Turns status records, due polls and link changes into lamp colours, a stale mark and a history
 * per lamp. Colours are set without drawing; the throttle decides when draw() puts them on the
 * screen. The mark takes a path of its own: a change in m_stale calls back into showStale(), which
 * marks the lamps at once. Both paths end in recordStates(), which reads link, mark and colours
 * afresh.
 */
#include "Lamps.h"

#include "LampStrip.h"
#include "serial/PanelClock.h"

#include <QRegion>

Lamps::Lamps(const std::array<TShape *, Count> &lamps, QObject *parent) : QObject(parent), m_lamps(lamps)
{
    m_stale.staleChanged = [this] {
        showStale();
        emit staleChanged();
    };
}

QColor Lamps::onColour(int lamp)
{
    return lamp == 0 ? LampColour::Alarm : LampColour::On;
}

void Lamps::drawHistoryIn(LampStrips *strips)
{
    m_strips = strips;
    recordStates();
}

void Lamps::showBatch(const std::optional<LineFormat::StatusFlags> &record, qsizetype readBytes, bool moreWaiting,
                      const QDateTime &now)
{
    if (record)
        statusRecord(*record, now);
    m_throttle.received(readBytes, moreWaiting);
}

void Lamps::statusRecord(const LineFormat::StatusFlags &flags, const QDateTime &now)
{
    m_stale.statusRecord(now);
    // Read before the colours change, so a run of records with the alarm set asks for attention
    // once, at the first.
    const bool alarmWasOn = m_lamps[0]->isOn();
    const auto colour = [](bool on, int lamp) { return on ? onColour(lamp) : LampColour::Off; };
    m_lamps[1]->setBrushColor(colour(flags.inMotion, 1), false);
    m_lamps[3]->setBrushColor(colour(flags.programActive, 3), false);
    m_lamps[0]->setBrushColor(colour(flags.alarm, 0), false);
    m_lamps[2]->setBrushColor(colour(flags.ready, 2), false);
    recordStates();
    if (flags.alarm && !alarmWasOn)
        emit attentionNeeded();
}

bool Lamps::countDuePoll(bool getLogdataTicked, bool linkOpen, const QDateTime &now)
{
    m_polled = m_stale.countDuePoll(getLogdataTicked, linkOpen, now);
    return m_polled;
}

void Lamps::pollingStopped()
{
    m_polled = false;
    m_stale.reset();
}

void Lamps::linkChanged(bool open, const QDateTime &now)
{
    // Only open to closed counts as going: a link closed at 10:00 and reported closed again at
    // 10:05 keeps 10:00, and one that was never open gets no mark.
    const bool went = m_linkOpen && !open;
    m_linkOpen = open;
    if (open)
        m_noLinkSince.reset();
    else if (went)
        m_noLinkSince = now;
    // Comes after the link members are set: a reset that lifts the mark runs showStale() at once,
    // and that reads m_noLinkSince and m_linkOpen.
    if (!open)
        m_stale.reset();
    showStale(); // also when the poll's mark did not change: the link's did
    if (went && m_polled)
        emit attentionNeeded();
}

void Lamps::draw(bool onScreenAtOnce)
{
    if (onScreenAtOnce) {
        // One paint of the changed lamps' boxes, on the screen before the handler goes on.
        QRegion changed;
        for (TShape *lamp : m_lamps)
            if (lamp->drawPending())
                changed += lamp->geometry();
        // Painting clears a lamp's pending flag, so the loop below passes over the lamps painted
        // here.
        if (!changed.isEmpty())
            m_lamps[0]->parentWidget()->repaint(changed);
    }
    for (TShape *lamp : m_lamps)
        lamp->drawIfChanged(); // what is left: a repaint in the next pass of the event loop
}

void Lamps::showStale()
{
    const std::optional<QDateTime> unanswered = m_stale.staleSince();
    const TShape::Stale why = m_noLinkSince ? TShape::Stale::NoLink
                              : unanswered  ? TShape::Stale::Unanswered
                                            : TShape::Stale::No;
    const QDateTime since = m_noLinkSince.value_or(unanswered.value_or(QDateTime()));
    for (TShape *lamp : m_lamps)
        lamp->setStale(why, since);
    recordStates();
}

void Lamps::recordStates()
{
    const qint64 now = PanelClock::steadyMs();
    const bool stale = m_stale.isStale();
    for (size_t i = 0; i < m_lamps.size(); ++i) {
        using State = LampHistory::State;
        const State state = !m_linkOpen ? State::NoLink : stale ? State::Stale : m_lamps[i]->isOn() ? State::On : State::Off;
        // set() stands first so that the history is kept even while no strips are attached.
        if (m_history[i].set(state, now) && m_strips)
            m_strips->strips()[qsizetype(i)]->changed();
    }
}
