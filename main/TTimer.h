#pragma once

#include <QTimer>

// A repeating timer whose interval behaves the way the poll cycle needs: setting the value it
// already has changes nothing and the running period goes on; a different value restarts the
// period from that moment; 0 stops the ticks until a non-zero value is set. (QTimer alone
// restarts on every setInterval.)
class TTimer : public QTimer
{
    Q_OBJECT

public:
    explicit TTimer(QObject *parent = nullptr) : QTimer(parent) {}

    int Interval() const { return m_interval; }
    void setInterval(int ms)
    {
        if (ms == m_interval)
            return;
        m_interval = ms;
        if (ms > 0)
            start(ms);
        else
            stop();
    }

private:
    int m_interval = 0;
};
