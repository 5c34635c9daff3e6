#include "LinkNotice.h"

#include "serial/LinkKeeper.h"
#include "StatusTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A pale amber with a dark amber edge: set apart from the white window without alarming like
// the red lamp; black text on it reads at well above 4.5:1, the edge against white at 3:1.
const QColor Background(0xFF, 0xF4, 0xCE);
const QColor Edge(0x8A, 0x6D, 0x00);

QLabel *textLabel(QWidget *parent, int pixelSize, bool bold)
{
    auto *label = new QLabel(parent);
    QFont font = parent->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText); // port names and device messages are never markup
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

LinkNotice::LinkNotice(LinkKeeper *keeper, QWidget *parent) : QFrame(parent), m_keeper(keeper)
{
    setObjectName(QStringLiteral("linkNotice"));
    setFocusPolicy(Qt::NoFocus);
    {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Qt::black);
        p.setColor(QPalette::ButtonText, Qt::black);
        setPalette(p);
    }

    m_state = textLabel(this, 15, true);
    m_state->setObjectName(QStringLiteral("lblNoticeState"));
    m_action = textLabel(this, 14, false);
    m_action->setObjectName(QStringLiteral("lblNoticeAction"));
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("btnNoticeClose"));
    m_close->setText(QStringLiteral("×"));
    {
        QFont font = m_close->font();
        font.setPixelSize(20);
        m_close->setFont(font);
    }
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus); // a click must not take the keyboard from Output
    m_close->setToolTip(QStringLiteral("Close this notice (Esc)"));
    m_close->setAccessibleName(QStringLiteral("Close notice"));
    connect(m_close, &QToolButton::clicked, this, &LinkNotice::dismiss);

    // Escape anywhere in the window, the focus staying where it is. A shortcut of a hidden
    // widget does not fire, so Escape means nothing else while no notice is shown.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &LinkNotice::dismiss);

    QLabel *howToClose = textLabel(this, 12, false);
    howToClose->setText(QStringLiteral("Esc or × closes this notice; the next drop brings it back."));

    auto *top = new QHBoxLayout;
    top->addWidget(m_state, 1);
    top->addWidget(m_close, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 6, 8);
    layout->addLayout(top);
    layout->addWidget(m_action);
    layout->addStretch(1);
    layout->addWidget(howToClose);

    connect(keeper, &LinkKeeper::dropped, this, [this] { m_dismissed = false; });
    connect(keeper, &LinkKeeper::stateChanged, this, &LinkNotice::refresh);
    hide();
}

QString LinkNotice::stateText() const
{
    return m_state->text();
}

QString LinkNotice::actionText() const
{
    return m_action->text();
}

void LinkNotice::dismiss()
{
    m_dismissed = true;
    hide();
}

void LinkNotice::refresh()
{
    QString action;
    switch (m_keeper->state()) {
    case LinkKeeper::State::Waiting:
        action = QStringLiteral("The panel waits for the port and takes it back by itself as soon as it returns. "
                                "Choosing another port, or a send that opens it, ends the waiting.");
        break;
    case LinkKeeper::State::Back:
        action = QStringLiteral("The panel took the port back by itself: reception, polling and logging go on.");
        break;
    case LinkKeeper::State::NotWaited:
        action = QStringLiteral("The panel does not take this port back by itself: nothing tells its device from "
                                "another that may take its name. Send to open it again.");
        break;
    case LinkKeeper::State::Idle:
        hide(); // the link changed since: this notice has no more to say
        return;
    }
    m_state->setText(linkStatePart(m_keeper->facts()).text);
    m_action->setText(action);
    // A screen reader announces the change of name, as it does a lamp's.
    setAccessibleDescription(action);
    if (accessibleName() != m_state->text())
        setAccessibleName(m_state->text());
    if (!m_dismissed)
        show();
}

void LinkNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Background);
    painter.setPen(Edge);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
