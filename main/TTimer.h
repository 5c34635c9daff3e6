#pragma once

#include <QObject>
#include <QTimer>

// A repeating timer whose interval behaves the way the poll cycle needs: setting the value it
// already has changes nothing and the running period goes on; a different value restarts the
// period from that moment; 0 stops the ticks until a non-zero value is set. (QTimer alone
// restarts on every setInterval.)
//
// It holds its QTimer rather than being one: QTimer::setInterval is not virtual, so a derived
// setInterval would be bypassed by any call through a QTimer pointer, and the two would then
// disagree about the interval.
class TTimer : public QObject
{
    Q_OBJECT

public:
    explicit TTimer(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&m_timer, &QTimer::timeout, this, &TTimer::timeout);
    }

    int Interval() const { return m_interval; }
    void setInterval(int ms)
    {
        if (ms == m_interval)
            return;
        m_interval = ms;
        if (ms > 0)
            m_timer.start(ms);
        else
            m_timer.stop();
    }

    // Starts the running period again from now; a stopped timer stays stopped.
    void restart()
    {
        if (m_timer.isActive())
            m_timer.start();
    }

    bool isActive() const { return m_timer.isActive(); }
    // Milliseconds to the next tick; -1 when stopped.
    int remainingTime() const { return m_timer.remainingTime(); }

signals:
    void timeout();

private:
    QTimer m_timer;
    int m_interval = 0;
};
