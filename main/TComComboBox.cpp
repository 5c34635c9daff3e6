#include "TComComboBox.h"

#include "serial/PortLister.h"
#include "serial/TComPort.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>

TComComboBox::TComComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    // Not by the wheel: a notch on the way elsewhere would take the focus from Output, and the
    // next keys typed would step the list.
    setFocusPolicy(Qt::StrongFocus);
    // activated is QComboBox's operator-only signal: popup picks, and arrow-key and type-ahead
    // steps on the closed list; setCurrentIndex and rebuilding never raise it.
    connect(this, &QComboBox::activated, this, &TComComboBox::activatedByOperator);
    // Type-ahead starts a new word after this pause: the operator has stopped there.
    m_settle.setSingleShot(true);
    m_settle.setInterval(QApplication::keyboardInputInterval());
    connect(&m_settle, &QTimer::timeout, this, [this] { settleSteps(); });
}

void TComComboBox::activatedByOperator()
{
    if (!m_stepping) {
        // A pick from the opened list: the operator has chosen.
        m_settle.stop();
        m_stepPending = false;
        emit Change();
        return;
    }
    if (!m_stepPending)
        m_beforeSteps = m_beforeKey;
    m_stepPending = true;
    m_settle.start();
}

bool TComComboBox::settleSteps()
{
    m_settle.stop();
    if (!m_stepPending)
        return false;
    m_stepPending = false;
    if (Text() != m_beforeSteps)
        emit Change();
    return true;
}

void TComComboBox::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && settleSteps()) {
        event->accept();
        return;
    }
    m_stepping = true;
    m_beforeKey = Text();
    QComboBox::keyPressEvent(event);
    m_stepping = false;
}

void TComComboBox::focusOutEvent(QFocusEvent *event)
{
    // Opening its own list is no leaving: a pick there settles it anyway.
    if (event->reason() != Qt::PopupFocusReason)
        settleSteps();
    QComboBox::focusOutEvent(event);
}

void TComComboBox::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

void TComComboBox::setComPort(TComPort *port)
{
    m_comPort = port;
    const QStringList names = listSerialPorts();
    QString selected;
    if (port) {
        const QString wanted = port->Port();
        const auto match = std::find_if(names.cbegin(), names.cend(), [&wanted](const QString &name) {
            return name.compare(wanted, Qt::CaseInsensitive) == 0;
        });
        if (match != names.cend())
            selected = *match;
    }
    fill(names, selected);
}

QString TComComboBox::Text() const
{
    return currentIndex() < 0 ? QString() : itemData(currentIndex(), NameRole).toString();
}

void TComComboBox::rescan()
{
    QStringList names = listSerialPorts();
    const QString selected = Text();
    if (!selected.isEmpty() && !names.contains(selected)) {
        names << selected;
        names = sortPortNames(std::move(names));
    }
    fill(names, selected);
}

void TComComboBox::showPopup()
{
    rescan();
    QComboBox::showPopup();
}

void TComComboBox::fill(QStringList names, const QString &selected)
{
    QStringList listed;
    listed.reserve(count());
    for (int i = 0; i < count(); ++i)
        listed << itemData(i, NameRole).toString();
    // Leaving an unchanged list alone spares the view a reset under the operator's eyes.
    if (listed != names) {
        clear();
        // A long name is shortened in its middle, where names of one kind differ least, so that
        // the opened list stays about as wide as the field; the whole name is in the tooltip.
        const int widest = fontMetrics().averageCharWidth() * MaxShownChars;
        for (const QString &name : std::as_const(names))
            addItem(fontMetrics().elidedText(readablePortName(name), Qt::ElideMiddle, widest), name);
    }
    // What is behind each port, in the opened list's tooltip; the entry itself stays the name.
    for (int i = 0; i < count(); ++i) {
        const QString name = itemData(i, NameRole).toString();
        const QString behind = describePort(name);
        QString tip = itemText(i) == name ? QString() : readablePortName(name);
        if (!behind.isEmpty())
            tip = readablePortName(name) + QStringLiteral(" \u2014 ") + behind;
        setItemData(i, tip.isEmpty() ? QVariant() : QVariant(tip), Qt::ToolTipRole);
    }
    // Adding to an empty combo selects the first entry; that must not pass for a choice.
    setCurrentIndex(selected.isEmpty() ? -1 : names.indexOf(selected));
}
