#pragma once

#include <QObject>

class QWidget;

// Asks for the operator's look at a top-level window the way the desktop shows it (the taskbar
// entry flashes on Windows; on X11 the window is marked as demanding attention), while the
// window is not the active one, until it is again.
class Attention : public QObject
{
    Q_OBJECT
public:
    explicit Attention(QWidget &window);

    void ask();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setAsked(bool asked);

    QWidget &m_window;
};
