#include "LampStrip.h"

#include "DevicePixels.h"
#include "serial/ClockText.h"
#include "serial/PanelClock.h"
#include "status/ToolTip.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <limits>

namespace {

constexpr int ThrottleMs = 200;
// At the design width one pixel is about six seconds of the hour.
constexpr int MoveOnMs = 5000;
constexpr qint64 QuarterMs = LampHistory::HourMs / 4;
constexpr int Gap = 8; // between the strips and the notice beside them

const QColor Frame(0x70, 0x70, 0x70);
const QColor Quarter(0x00, 0x00, 0x00, 0x30);
const QColor NoLinkFill(0xA8, 0xA8, 0xA8);
const QColor StaleFill(0xFF, 0xF4, 0xCE); // the notice's amber: the same "not confirmed"
const QColor StaleHatch(0x8A, 0x6D, 0x00);
const QColor AxisText(0x30, 0x30, 0x30);

} // namespace

LampStrip::LampStrip(const LampHistory &history, const QString &caption, const QColor &onColour, QWidget *parent)
    : QWidget(parent), m_history(history), m_caption(caption), m_on(onColour)
{
    setAccessibleName(caption + QStringLiteral(", last hour"));
    setFocusPolicy(Qt::NoFocus);
    m_throttle.setSingleShot(true);
    m_throttle.setInterval(ThrottleMs);
    connect(&m_throttle, &QTimer::timeout, this, [this] { refresh(); });
    m_moveOn.setInterval(MoveOnMs);
    connect(&m_moveOn, &QTimer::timeout, this, [this] { refresh(); });
    m_moveOn.start();
}

void LampStrip::changed()
{
    // Starting a running QTimer would begin its wait again, and a steady flood of changes could
    // put the refresh off without end. Left alone, it fires 200 ms after the first change.
    if (!m_throttle.isActive())
        m_throttle.start();
}

void LampStrip::refresh()
{
    const QString summary = m_history.summary(m_caption, PanelClock::now());
    if (accessibleDescription() != summary)
        setAccessibleDescription(summary);
    update();
}

QRect LampStrip::inside() const
{
    return rect().adjusted(1, 1, -1, -1); // within the frame
}

int LampStrip::xOf(qint64 time, qint64 nowMs) const
{
    const qint64 fromHour = time - (nowMs - LampHistory::HourMs);
    // With an inside 600 pixels wide starting at 1, half an hour ago gives 1,800,000 * 600 /
    // 3,600,000 = 300, so x is 301. The product needs 64 bits: a full hour makes 2,160,000,000,
    // more than an int holds.
    return inside().left() + int(fromHour * inside().width() / LampHistory::HourMs);
}

qint64 LampStrip::timeAt(int x) const
{
    const QRect in = inside();
    const qint64 fromLeft = std::clamp(x - in.left() + 1, 0, in.width());
    return PanelClock::steadyMs() - LampHistory::HourMs + fromLeft * LampHistory::HourMs / std::max(1, in.width());
}

QString LampStrip::toolTipAt(int x) const
{
    const PanelClock::Reading now = PanelClock::now();
    const qint64 at = timeAt(x);
    const std::optional<LampHistory::State> state = m_history.stateAt(at, now.steadyMs);
    return QStringLiteral("%1 · %2 · %3").arg(m_caption, clockText(PanelClock::localTime(PanelClock::wallAt(at, now))),
                                              state ? LampHistory::stateName(*state)
                                                    : QStringLiteral("before the panel started"));
}

bool LampStrip::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The one-pixel area makes Qt hide the tip as soon as the mouse moves, so a tip never
        // stays up with the time of another spot.
        QToolTip::showText(help->globalPos(), plainToolTip(toolTipAt(help->pos().x())), this, QRect(help->pos(), QSize(1, 1)));
        return true;
    }
    return QWidget::event(event);
}

void LampStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qint64 nowMs = PanelClock::steadyMs();
    painter.fillRect(rect(), palette().window());
    painter.setClipRect(inside());
    const QList<LampHistory::Span> spans = m_history.spans(nowMs);
    // On last: a span shorter than a pixel still shows, over whatever shares its pixel, since a
    // short alarm is what the strip is for.
    for (bool onPass : {false, true}) {
        // Newest first, each span only where no newer one was drawn: a pixel shows the last
        // state it held, and is filled once however many changes a flood put into it.
        int drawnFrom = std::numeric_limits<int>::max();
        for (auto it = spans.crbegin(); it != spans.crend(); ++it) {
            const LampHistory::Span &span = *it;
            if ((span.state == LampHistory::State::On) != onPass)
                continue;
            const int x0 = xOf(span.from, nowMs);
            const int x1 = std::min(std::max(xOf(span.to, nowMs), x0 + 1), drawnFrom);
            if (x1 <= x0)
                continue;
            drawnFrom = x0;
            const QRect box(x0, 0, x1 - x0, height());
            switch (span.state) {
            case LampHistory::State::On:
                painter.fillRect(box, m_on);
                break;
            case LampHistory::State::Off:
                painter.fillRect(box, Qt::white);
                break;
            case LampHistory::State::Stale:
                painter.fillRect(box, StaleFill);
                painter.fillRect(box, QBrush(StaleHatch, Qt::BDiagPattern));
                break;
            case LampHistory::State::NoLink:
                painter.fillRect(box, NoLinkFill);
                break;
            }
        }
    }
    painter.setPen(Quarter);
    for (int q = 1; q < 4; ++q) {
        const int x = xOf(nowMs - LampHistory::HourMs + q * QuarterMs, nowMs);
        painter.drawLine(x, 0, x, height());
    }
    painter.setClipping(false);
    DevicePixels::drawFrame(painter, DevicePixels::take(painter, rect()), Frame);
}

LampStrips::LampStrips(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lampStrips"));
}

LampStrip *LampStrips::addStrip(const LampHistory &history, const QString &caption, const QColor &onColour, int rowTop,
                                int rowHeight)
{
    auto *strip = new LampStrip(history, caption, onColour, this);
    strip->setObjectName(QStringLiteral("lampStrip%1").arg(m_strips.size() + 1));
    m_strips.append(strip);
    m_rows.append({rowTop, rowHeight});
    arrange();
    return strip;
}

void LampStrips::shareWith(QWidget *notice, int width)
{
    // setParent() hides a widget, so its state is noted first and restored after. isVisibleTo()
    // asks about the notice's own state, even while the window is not on screen.
    const bool shown = notice->isVisibleTo(notice->parentWidget());
    notice->setParent(this);
    notice->setVisible(shown);
    notice->installEventFilter(this);
    m_notice = notice;
    m_noticeWidth = width;
    arrange();
}

bool LampStrips::eventFilter(QObject *watched, QEvent *event)
{
    // These two events tell of the notice itself being shown or hidden within its parent, which is
    // what changes the room left for the strips.
    if (watched == m_notice && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        arrange();
        update(); // the axis labels go with the strips' width
    }
    return QWidget::eventFilter(watched, event);
}

void LampStrips::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void LampStrips::arrange()
{
    const bool noticeShown = m_notice && m_notice->isVisibleTo(this);
    // At a width of 800 with a notice of 200, the strips get 800 - 200 - 8 = 592.
    const int stripsWidth = noticeShown ? width() - m_noticeWidth - Gap : width();
    for (qsizetype i = 0; i < m_strips.size(); ++i) {
        // A bar a little lower than the caption's text, centred on it.
        const int bar = m_rows[i].height - 8;
        // A row of height 24 at 20 gets a bar of 16 at 24, four pixels in from either edge.
        m_strips[i]->setGeometry(0, m_rows[i].top + (m_rows[i].height - bar) / 2, std::max(0, stripsWidth), bar);
    }
    // Placed even while hidden, so it is already in position when it appears.
    if (m_notice)
        m_notice->setGeometry(width() - m_noticeWidth, AxisHeight + 2, m_noticeWidth, height() - AxisHeight - 2);
}

void LampStrips::paintEvent(QPaintEvent *)
{
    if (m_strips.isEmpty())
        return;
    // The time axis above the strips: the hour back from "now" at the right edge.
    QPainter painter(this);
    QFont small = font();
    small.setPixelSize(11);
    painter.setFont(small);
    painter.setPen(AxisText);
    // arrange() gives the strips one common width, so the first stands for them all.
    const int w = m_strips.first()->width();
    const QRect line(0, 0, w, AxisHeight);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("−60 min"));
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("now"));
    for (int q = 1; q < 4; ++q) {
        const int x = q * w / 4;
        // At a width of 600 the labels −45, −30 and −15 are centred on 150, 300 and 450.
        painter.drawText(QRect(x - 30, 0, 60, AxisHeight), Qt::AlignCenter, QStringLiteral("−%1").arg(60 - q * 15));
    }
}
