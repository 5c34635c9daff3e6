#include "LinkKeeper.h"

#include "EComPort.h"
#include "PanelClock.h"
#include "TComPort.h"

#include <cstdio>

LinkKeeper::LinkKeeper(TComPort *port, QObject *parent) : QObject(parent), m_port(port)
{
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, &LinkKeeper::tryReopen);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &LinkKeeper::tryReopen);
    connect(m_port, &TComPort::stateChanged, this, &LinkKeeper::linkChanged);
    connect(m_port, &TComPort::failed, this, &LinkKeeper::linkFailed);
    // The adapter followed under its new name is still the line whose drops are counted.
    connect(this, &LinkKeeper::portRenamed, this, [this](const QString &name) { m_dropsPort = name; });
    m_wasConnected = m_port->Connected();
}

QString LinkKeeper::durationText(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'));
}

LinkFacts LinkKeeper::facts() const
{
    LinkFacts facts;
    facts.port = m_port->facts();
    facts.keeping = m_state;
    facts.error = m_error;
    facts.since = m_since;
    facts.retryWhy = m_retryWhy;
    facts.retryError = m_retryError;
    facts.backAt = m_backAt;
    facts.outageSeconds = m_outageSeconds;
    facts.drops = m_drops;
    facts.firstDrop = m_firstDrop;
    facts.recordsCut = m_recordsCut;
    return facts;
}

void LinkKeeper::operatorActed(const QString &what)
{
    if (m_state != State::Waiting)
        return;
    stopWaiting();
    note(QStringLiteral("waiting given up: %1").arg(what));
    setState(State::Idle);
}

void LinkKeeper::linkChanged()
{
    if (m_reopening)
        return; // tryReopen() says what came of it
    const bool connected = m_port->Connected();
    if (connected && !m_wasConnected) {
        if (m_state == State::Waiting) { // not by us: an operator's send opened the port
            stopWaiting();
            note(QStringLiteral("waiting given up: the operator's send opened the port"));
            m_state = State::Idle;
        }
        m_stableName = findStableName();
        m_identity = identify(m_port->Port());
        rememberOpenedNode();
        note(m_stableName.isEmpty() ? QStringLiteral("link opened")
                                    : QStringLiteral("link opened (also reached as %1)").arg(m_stableName));
    }
    // A line that dropped is told of once, by linkFailed(), which comes next.
    const bool dropped = !connected && m_wasConnected && m_port->lastErrorKind() == PortErrorKind::LineDropped;
    m_wasConnected = connected;
    // "Back" stands until the link's next change; waiting ends only by itself or the operator.
    if (m_state == State::Back || m_state == State::NotWaited)
        m_state = State::Idle;
    if (!dropped)
        emit stateChanged();
}

void LinkKeeper::linkFailed(const QString &error)
{
    m_wasConnected = false;
    m_nameAtFailure = m_port->Port();
    m_error = error;
    m_retryWhy.clear();
    m_retryError.clear();
    const PanelClock::Reading failedAt = PanelClock::now();
    m_since = PanelClock::localTime(failedAt.wallMs);
    m_sinceSteadyMs = failedAt.steadyMs;
    m_attempts = 0;
    if (m_port->Port() != m_dropsPort) { // another line: its count starts afresh
        m_dropsPort = m_port->Port();
        m_drops = 0;
        m_recordsCut = 0;
        m_firstDrop = m_since;
    }
    ++m_drops;
    note(QStringLiteral("link failed: %1").arg(error));
    emit dropped();
    if (m_identity.kind == PortIdentity::Kind::None) {
        note(QStringLiteral("not waited for: nothing tells this device from another that may take its name; the next send opens it"));
        m_state = State::NotWaited;
        emit stateChanged();
        return;
    }
    note(QStringLiteral("waiting for the port to return"));
    m_state = State::Waiting;
    emit stateChanged();
    // No attempt right now: the device that just failed is usually still on its way out.
    watchForReturn();
    m_retry.start();
}

void LinkKeeper::recordCut()
{
    ++m_recordsCut;
    note(QStringLiteral("the record being received was cut short by the drop; its beginning is not logged"));
    emit stateChanged();
}

void LinkKeeper::tryReopen()
{
    if (m_state != State::Waiting || m_reopening)
        return;
    watchForReturn(); // a folder that went with the device may be back

    const QString name = nameToTry();
    ++m_attempts;
    const PortIdentity found = identify(name);
    QString why;
    QString whyError;
    bool back = false;
    switch (matchPort(m_identity, found)) {
    case PortMatch::Same:
        back = reopenOn(name, &why, &whyError);
        break;
    case PortMatch::Other:
        why = QStringLiteral("%1 is now another device: %2").arg(name, found.text());
        break;
    case PortMatch::OldLink:
        // The link still leads to the pseudo-terminal it had open: its publisher never went,
        // only the line was hung up; it is the same device.
        if (leadsToOpenedNode(name)) {
            back = reopenOn(name, &why, &whyError);
            break;
        }
        // Its far end gone, the link leads nowhere, or to a number the system may have given
        // another program since; the publisher makes its link anew when it is back.
        if (leadsSomewhere(name))
            why = QStringLiteral("%1 is the old link to %2, perhaps another program's now; waiting for it to be made anew")
                      .arg(name, found.where);
        break;
    case PortMatch::Unknown:
        break; // not (wholly) there yet
    }

    if (!back) {
        m_retryError = whyError;
        if (why != m_retryWhy) {
            m_retryWhy = why;
            note(why.isEmpty() ? QStringLiteral("waiting: the port is not there") : QStringLiteral("waiting: %1").arg(why));
        }
        emit stateChanged();
        return;
    }
    stopWaiting();
    m_identity = found; // a link made anew is the one to know from now on
    rememberOpenedNode();
    m_wasConnected = true;
    // How long it was gone by the clock that never steps: the wall clock may have been set
    // meanwhile (an NTP step, a time-sync at logon).
    const PanelClock::Reading backAt = PanelClock::now();
    m_backAt = PanelClock::localTime(backAt.wallMs);
    m_outageSeconds = std::max<qint64>(0, (backAt.steadyMs - m_sinceSteadyMs) / 1000);
    const bool renamed = m_port->Port() != m_nameAtFailure;
    note(renamed ? QStringLiteral("link back after %1, the adapter of %2 under a new name").arg(durationText(m_outageSeconds), m_nameAtFailure)
                 : QStringLiteral("link back after %1").arg(durationText(m_outageSeconds)));
    m_state = State::Back;
    if (renamed)
        emit portRenamed(m_port->Port());
    emit stateChanged();
    emit reopened();
}

// True when the link is open again on `name`; otherwise *why says what is worth telling, and
// *whyError the system's message in it. A port that is not there (yet), or not yet a terminal
// again, is just what waiting means; a port that refuses (no permission, busy) is worth telling.
bool LinkKeeper::reopenOn(const QString &name, QString *why, QString *whyError)
{
    m_reopening = true;
    bool opened = false;
    try {
        // The port is closed, so a new name is only stored.
        if (name != m_port->Port())
            m_port->setPort(name);
        m_port->Open();
        opened = true;
    } catch (const EComPort &error) {
        const PortErrorKind kind = error.kind();
        if (kind == PortErrorKind::NoPermission || kind == PortErrorKind::Busy) {
            *whyError = QString::fromStdString(error.what());
            *why = QStringLiteral("%1: %2").arg(portErrorReason(kind), *whyError);
        }
    }
    m_reopening = false;
    return opened;
}

void LinkKeeper::stopWaiting()
{
    m_retry.stop();
    stopWatching();
}

void LinkKeeper::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void LinkKeeper::note(const QString &text) const
{
    const QString line = QStringLiteral("%1 Quarvel-Control: %2: %3")
                             .arg(PanelClock::localNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                  m_port->Port(), text);
    if (eventSink) {
        eventSink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}
