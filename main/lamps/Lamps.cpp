#include "Lamps.h"

#include "LampStrip.h"

#include <QRegion>

Lamps::Lamps(const std::array<TShape *, Count> &lamps, QObject *parent) : QObject(parent), m_lamps(lamps)
{
    m_stale.staleChanged = [this] { showStale(); };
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

void Lamps::statusRecord(const LineFormat::StatusFlags &flags, const QDateTime &now)
{
    m_stale.statusRecord(now);
    const auto colour = [](bool on, int lamp) { return on ? onColour(lamp) : LampColour::Off; };
    m_lamps[1]->setBrushColor(colour(flags.inMotion, 1), false);
    m_lamps[3]->setBrushColor(colour(flags.programActive, 3), false);
    m_lamps[0]->setBrushColor(colour(flags.alarm, 0), false);
    m_lamps[2]->setBrushColor(colour(flags.ready, 2), false);
    recordStates();
}

void Lamps::received(qsizetype readBytes, bool moreWaiting)
{
    m_throttle.received(readBytes, moreWaiting);
}

bool Lamps::countDuePoll(bool getLogdataTicked, bool linkOpen, const QDateTime &now)
{
    return m_stale.countDuePoll(getLogdataTicked, linkOpen, now);
}

void Lamps::pollingStopped()
{
    m_stale.reset();
}

void Lamps::linkChanged(bool open)
{
    m_linkOpen = open;
    if (!open)
        m_stale.reset();
    recordStates();
}

void Lamps::draw(bool onScreenAtOnce)
{
    if (onScreenAtOnce) {
        // One paint of the changed lamps' boxes, on the screen before the handler goes on.
        QRegion changed;
        for (TShape *lamp : m_lamps)
            if (lamp->drawPending())
                changed += lamp->geometry();
        if (!changed.isEmpty())
            m_lamps[0]->parentWidget()->repaint(changed);
    }
    for (TShape *lamp : m_lamps)
        lamp->drawIfChanged(); // what is left: a repaint in the next pass of the event loop
}

void Lamps::showStale()
{
    const std::optional<QDateTime> since = m_stale.staleSince();
    for (TShape *lamp : m_lamps)
        lamp->setStale(since.has_value(), since.value_or(QDateTime()));
    recordStates();
    emit staleChanged();
}

void Lamps::recordStates()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool stale = m_stale.isStale();
    for (size_t i = 0; i < m_lamps.size(); ++i) {
        using State = LampHistory::State;
        const State state = !m_linkOpen ? State::NoLink : stale ? State::Stale : m_lamps[i]->isOn() ? State::On : State::Off;
        if (m_history[i].set(state, now) && m_strips)
            m_strips->strips()[qsizetype(i)]->changed();
    }
}
