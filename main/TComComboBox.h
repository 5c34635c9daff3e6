#pragma once

#include <QComboBox>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "serial/TComPort.h"

// Drop-down list of the machine's serial ports for choosing the link's port.
//
// Choosing an entry does not touch the link: the owner hears Change() and decides what to do
// with Text(). Change() comes only from the operator, never from rebuilding the list, and once
// per choice: a pick from the opened list at once; on the closed list, arrow keys and typing
// step through the entries and Change() comes once, for the entry the operator stops at (after
// a pause as long as the type-ahead's, on Enter, or when the focus leaves the list), so a link
// is not moved through every port on the way. The wheel over the closed list chooses nothing:
// it would move a working link in passing; the wheel goes on to the window, which may scroll.
class TComComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TComComboBox(QWidget *parent = nullptr);

    // Binds the link and builds the list, selecting the link's port (case ignored) if it is
    // there and nothing otherwise. The link's port name is left as it is.
    void setComPort(TComPort *port);
    TComPort *ComPort() const { return m_comPort; }

    // The selected port's name, as the link opens it; empty when nothing is selected. The
    // entry shows it readable, and a long one shortened (see fill()).
    QString Text() const;

    // The entries' whole port names.
    static constexpr int NameRole = Qt::UserRole;
    // What an entry shows at most, in average characters.
    static constexpr int MaxShownChars = 40;

    // Lists the ports again. The selected entry stays selected, and stays in the list even
    // when its device has gone, so unplugging an adapter never silently changes the choice.
    void rescan();

    // Rescans first, so an adapter plugged in after start shows up when the list is opened.
    void showPopup() override;

signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void fill(QStringList names, const QString &selected);
    void activatedByOperator();
    // The stepped-to entry becomes the choice; true when there was one waiting.
    bool settleSteps();

    bool m_stepping = false;       // inside a key press on the closed list
    bool m_stepPending = false;    // stepped, not settled yet
    QString m_beforeKey;           // the entry shown when the key went down
    QString m_beforeSteps;         // the choice the steps started from
    QTimer m_settle;

    QPointer<TComPort> m_comPort;
};
