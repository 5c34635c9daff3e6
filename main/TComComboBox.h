#pragma once

#include <QComboBox>
#include <QPointer>
#include <QString>

#include "TComPort.h"

// Drop-down list of the machine's serial ports for choosing the link's port.
//
// Choosing an entry does not touch the link: the owner hears Change() and decides what to do
// with Text(). Change() comes only from the operator (a pick from the popup, an arrow key or
// a wheel step on the closed list, one per step), never from rebuilding the list.
class TComComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TComComboBox(QWidget *parent = nullptr);

    // Root of the tree holding sys/class/tty and dev; "/" is this machine. Used from the next
    // time the list is built.
    void setRootDir(const QString &root);
    QString rootDir() const { return m_rootDir; }

    // Binds the link and builds the list, selecting the link's port (case ignored) if it is
    // there and nothing otherwise. The link's port name is left as it is.
    void setComPort(TComPort *port);
    TComPort *ComPort() const { return m_comPort; }

    // The selected entry; empty when nothing is selected.
    QString Text() const;

    // Lists the ports again. The selected entry stays selected, and stays in the list even
    // when its device has gone, so unplugging an adapter never silently changes the choice.
    void rescan();

    // Rescans first, so an adapter plugged in after start shows up when the list is opened.
    void showPopup() override;

signals:
    void Change();

private:
    void fill(QStringList names, const QString &selected);

    QString m_rootDir = QStringLiteral("/");
    QPointer<TComPort> m_comPort;
};
