#pragma once

#include "LinkFacts.h"
#include "PortIdentity.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class EComPort;
class TComPort;

// Takes back a link that the operator opened and that then failed by itself (hang-up, failed
// read): it waits for the port to come back and reopens it, with no send, so reception, polling
// and logging simply go on. It wakes when the port's folder changes (the system's notification)
// and, as a fallback, every RetryMs; nothing runs in between.
//
// When the link's device was also reached by a stable name (/dev/serial/by-id/..., by-path/...)
// at open, that name is followed: an adapter that comes back under a new node is reopened
// there, and portRenamed() tells the owner to show the new name.
//
// Only the same device is taken back: the identity it had at open (PortIdentity: a USB
// adapter's vendor, product and serial number; a publisher's link made anew, or the old link
// still leading to the very pseudo-terminal it had open) must be found again. A device that
// never went away (the line hung up by another program, a drop told by mistake) is such a
// device too: it is taken back as soon as it opens, so nothing waits forever for it. Another device under the name is named in facts() and never opened; a device
// with no identity is not waited for at all. On POSIX systems devices and sysfs are read in the
// tree under machineRoot(), so a test can lay out its own.
//
// It never opens a port that was not open before it failed. The operator's choice of a port
// ends the waiting (operatorActed()), and so does an open that was not the keeper's (an
// operator's send); a send that cannot open the port leaves it waiting. Failed retries are not
// errors: they show in facts() only.
class LinkKeeper : public QObject
{
    Q_OBJECT

public:
    static constexpr int RetryMs = 2000;

    using State = LinkKeeping;

    explicit LinkKeeper(TComPort *port, QObject *parent = nullptr);

    State state() const { return m_state; }
    bool isWaiting() const { return m_state == State::Waiting; }

    // The operator chose a port: waiting ends, and the operator's action
    // does what it does without us. `what` completes "waiting given up: ..." in the event line.
    void operatorActed(const QString &what);

    // The link's state as the window words it: the port's own, or why and since when it is
    // waited for, or when it came back and how long it was gone, with the drops of the port.
    LinkFacts facts() const;

    // Drops of the current port's line in this run (a port the keeper followed under a new
    // name counts as the same), and when the first of them was.
    int drops() const { return m_drops; }
    QDateTime firstDrop() const { return m_firstDrop; }

    // The record the device was sending when its line dropped was cut short: counted with the
    // drops, and told with them in facts().
    void recordCut();
    int recordsCut() const { return m_recordsCut; }

    // The stable name remembered at the last open (a path), empty when there is none.
    QString stableName() const { return m_stableName; }
    // Reopen attempts in the current (or last) outage.
    int attempts() const { return m_attempts; }

    // Where the one-line link events go; standard error unless set. Each line is complete
    // with its local time stamp.
    std::function<void(const QString &line)> eventSink;

    // "2 min 29 s", "1 h 02 min", "4 s".
    static QString durationText(qint64 seconds);

signals:
    // facts() may have changed: once for each change of the link or of what is done about it.
    void stateChanged();
    // The link failed by itself, waited for or not; stateChanged() follows.
    void dropped();
    // The link is open again; with a new node name, portRenamed() came first.
    void reopened();
    // Reopened under another node name, to be shown as the chosen port.
    void portRenamed(const QString &name);

private:
    void linkChanged();
    void linkFailed(const QString &error);
    void tryReopen();
    bool reopenOn(const QString &name, QString *why, QString *whyError);
    void stopWaiting();
    void note(const QString &text) const;
    void setState(State state);

    // How the port's return is learnt: the platform's part (LinkKeeper_<platform>.cpp).

    // The other name the open port's device is reached by, to be followed; empty when none.
    QString findStableName() const;
    // The port name to try now: where the stable name leads, or else the port's own.
    QString nameToTry() const;
    PortIdentity identify(const QString &name) const;
    // Whether `name` leads to anything at all now.
    bool leadsSomewhere(const QString &name) const;
    // Remembers the very node the link has open (not its name): a pseudo-terminal that never
    // went away is still that node when the keeper looks again, one given out anew is not.
    void rememberOpenedNode();
    // Whether `name` leads to the node remembered at the last open.
    bool leadsToOpenedNode(const QString &name) const;
    // Watches where the port, or its stable name, would come back.
    void watchForReturn();
    void stopWatching();

    TComPort *m_port;
    QFileSystemWatcher m_watcher;
    QTimer m_retry;
    State m_state = State::Idle;
    bool m_wasConnected = false;
    bool m_reopening = false;
    int m_attempts = 0;
    QString m_stableName;
    PortIdentity m_identity; // of the device last opened
    // The node last opened, as rememberOpenedNode() tells it apart: its device number, inode
    // and change time; all 0 when unknown.
    struct OpenedNode
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 changedNs = 0;
        bool operator==(const OpenedNode &) const = default;
    };
    OpenedNode m_openedNode;
    QString m_nameAtFailure; // a rename is told against this, not against a failed retry's name
    QString m_error;     // what ended the link
    QString m_retryWhy;  // why the last retry failed, when it is worth telling (no permission, busy)
    QString m_retryError; // the system's message in m_retryWhy, when the port refused
    QDateTime m_since;   // when the link failed, by the wall clock
    qint64 m_sinceSteadyMs = 0; // and by the monotonic one (PanelClock.h)
    QDateTime m_backAt;
    qint64 m_outageSeconds = 0;
    int m_drops = 0;
    int m_recordsCut = 0; // of the port whose drops are counted
    QDateTime m_firstDrop;
    QString m_dropsPort; // the port the drops were counted for
};
