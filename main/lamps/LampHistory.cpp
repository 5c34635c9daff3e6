#include "LampHistory.h"

#include "serial/ClockText.h"

namespace {

QString clockAt(qint64 steadyMs, const PanelClock::Reading &now)
{
    return clockText(PanelClock::localTime(PanelClock::wallAt(steadyMs, now)));
}

QString timesText(qsizetype n)
{
    if (n == 1)
        return QStringLiteral("once");
    if (n == 2)
        return QStringLiteral("twice");
    return QStringLiteral("%1 times").arg(n);
}

} // namespace

bool LampHistory::set(State state, qint64 atMs)
{
    if (!m_changes.empty()) {
        if (m_changes.back().state == state)
            return false;
        // With the last change at 5000, one reported at 3000 is moved to 5000 and so replaces it
        // in the branch below.
        atMs = std::max(atMs, m_changes.back().at);
        if (m_changes.back().at == atMs) {
            // Two changes in the same millisecond: only the later one was ever in view.
            m_changes.pop_back();
            // Off at 1000, On at 2000, then Off at 2000: the On is dropped and the Off before it
            // simply goes on, so nothing is added, yet the lamp did change.
            if (!m_changes.empty() && m_changes.back().state == state)
                return true;
        }
    }
    // Here the time is later than the last entry's and the state differs from it; spans() and
    // stateAt() rely on that order.
    m_changes.push_back({atMs, state});
    // What ended before the hour began is of no more use; the change that was in force when
    // the hour began stays, it says what the hour's first moments were.
    while (m_changes.size() > 1 && m_changes[1].at <= atMs - HourMs)
        m_changes.pop_front();
    while (qsizetype(m_changes.size()) > MaxChanges)
        m_changes.pop_front();
    return true;
}

QList<LampHistory::Span> LampHistory::spans(qint64 nowMs) const
{
    QList<Span> out;
    const qint64 hourBegins = nowMs - HourMs;
    for (size_t i = 0; i < m_changes.size(); ++i) {
        const qint64 from = std::max(m_changes[i].at, hourBegins);
        // Pruning runs only when a change arrives, so entries here may be older than the hour. At
        // now 4,000,000 the hour begins at 400,000: a state held from 100,000 to 1,000,000 is cut
        // to start at 400,000, and one that ended before 400,000 gives no span.
        const qint64 to = i + 1 < m_changes.size() ? std::min(m_changes[i + 1].at, nowMs) : nowMs;
        if (to > from)
            out.append({from, to, m_changes[i].state});
    }
    return out;
}

std::optional<LampHistory::State> LampHistory::stateAt(qint64 atMs, qint64 nowMs) const
{
    if (atMs > nowMs)
        return std::nullopt;
    std::optional<State> state;
    // Times rise, so the last entry not after atMs holds; a change at exactly atMs already counts.
    for (const Change &change : m_changes) {
        if (change.at > atMs)
            break;
        state = change.state;
    }
    return state;
}

QString LampHistory::summary(const QString &caption, const PanelClock::Reading &now) const
{
    const QList<Span> hour = spans(now.steadyMs);
    qsizetype timesOn = 0;
    const Span *lastOn = nullptr;
    for (const Span &span : hour) {
        if (span.state == State::On) {
            ++timesOn;
            lastOn = &span;
        }
    }
    QString text = caption + QStringLiteral(": ");
    if (!lastOn) {
        text += QStringLiteral("not on in the last hour");
    } else {
        const bool lasting = lastOn == &hour.constLast();
        text += lasting ? QStringLiteral("on since %1").arg(clockAt(lastOn->from, now))
                        : QStringLiteral("on %1–%2").arg(clockAt(lastOn->from, now), clockAt(lastOn->to, now));
        text += QStringLiteral(", %1 in the last hour").arg(timesText(timesOn));
    }
    if (!m_changes.empty()) {
        const State now = m_changes.back().state;
        if (now == State::NoLink || now == State::Stale)
            text += QStringLiteral("; now %1").arg(stateName(now));
    }
    return text;
}

QString LampHistory::stateName(State state)
{
    switch (state) {
    case State::NoLink:
        return QStringLiteral("no link (closed or waiting)");
    case State::Off:
        return QStringLiteral("off");
    case State::On:
        return QStringLiteral("on");
    case State::Stale:
        return QStringLiteral("stale");
    }
    return QString();
}
