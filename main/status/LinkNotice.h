#pragma once

#include <QFrame>

class LinkKeeper;
class QLabel;
class QToolButton;

// What the panel does about a dropped line, said inside the window: the line dropped and is
// waited for, or it is back. A dropped line is handled by the panel itself, so this never
// blocks the window: one notice, updated in place as the keeper reports, that never takes the
// focus (the operator keeps typing in Output). Escape or its close button puts it away until
// the next drop; it goes by itself when the keeper has nothing more to say.
class LinkNotice : public QFrame
{
    Q_OBJECT

public:
    LinkNotice(LinkKeeper *keeper, QWidget *parent);

    // The first line says what the status bar says; the second what the panel does about it.
    QString stateText() const;
    QString actionText() const;

    void dismiss();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    LinkKeeper *m_keeper;
    QLabel *m_state;
    QLabel *m_action;
    QToolButton *m_close;
    bool m_dismissed = false;
};
