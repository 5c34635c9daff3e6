#include "ReceiveView.h"

#include "DevicePixels.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QToolButton>

#include <iterator>
#include <memory>

namespace {

// Grey on pale grey, set apart from the received text and still well above 4.5:1.
const QColor TimesText(0x4A, 0x4A, 0x4A);
const QColor TimesBackground(0xF0, 0xF0, 0xF0);
constexpr int TimesGap = 8;

constexpr auto TimeSample = "00:00:00.000";

// HH:MM:SS.mmm. The column is painted with every refresh of the area in a flood, so the digits
// are put down directly instead of through a format string parsed each time.
QString timeText(int msecsSinceMidnight)
{
    if (msecsSinceMidnight < 0)
        return QString();
    const int ms = msecsSinceMidnight;
    const auto digit = [](int value) { return QChar(char16_t(u'0' + value)); };
    const int hours = ms / 3'600'000, minutes = ms / 60'000 % 60, seconds = ms / 1000 % 60, millis = ms % 1000;
    const QChar text[] = {digit(hours / 10),    digit(hours % 10),   u':', digit(minutes / 10), digit(minutes % 10),
                          u':',                 digit(seconds / 10), digit(seconds % 10),       u'.',
                          digit(millis / 100), digit(millis / 10 % 10), digit(millis % 10)};
    return QString(text, std::size(text));
}

} // namespace

class ReceiveView::TimesColumn : public QWidget
{
public:
    explicit TimesColumn(ReceiveView *view) : QWidget(view), m_view(view)
    {
        // It paints all of itself: nothing beneath needs painting first when the lines move.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        m_view->paintTimes(painter, event->rect());
    }

private:
    ReceiveView *m_view;
};

ReceiveView::ReceiveView(const QString &text, QWidget *parent)
    : QPlainTextEdit(text, parent), m_times(new TimesColumn(this)), m_mark(new QToolButton(this))
{
    m_times->hide();
    m_mark->setObjectName(QStringLiteral("btnNewLinesBelow"));
    m_mark->setText(QStringLiteral("▼ New lines below"));
    m_mark->setToolTip(QStringLiteral("Go to the newest line (Ctrl+End)"));
    m_mark->setAccessibleName(QStringLiteral("New lines below"));
    m_mark->setFocusPolicy(Qt::NoFocus); // a click must not take the keyboard away
    m_mark->setCursor(Qt::PointingHandCursor);
    m_mark->setStyleSheet(QStringLiteral("QToolButton { background: #1F4E9A; color: white; border: none;"
                                         " border-radius: 3px; padding: 2px 8px; font: bold 13px; }"));
    m_mark->hide();
    connect(m_mark, &QToolButton::clicked, this, [this] { goToNewest(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideMarkAtBottom(); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { hideMarkAtBottom(); });
    // The edit moves its scroll bar with its signals blocked when the keys scroll it (Ctrl+End,
    // Page Down); it reports every scroll as an update request, though.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
        if (dy)
            hideMarkAtBottom();
        if (!m_timesShown)
            return;
        if (dy)
            m_times->scroll(0, dy);
        else
            m_times->update(0, rect.y(), m_times->width(), rect.height());
    });
}

void ReceiveView::setShowTimes(bool on)
{
    if (on == m_timesShown)
        return;
    m_timesShown = on;
    setViewportMargins(on ? timesWidth() : 0, 0, 0, 0);
    m_times->setVisible(on);
    placeChildren();
}

void ReceiveView::showNewLinesMark()
{
    if (verticalScrollBar()->value() >= verticalScrollBar()->maximum())
        return;
    m_mark->adjustSize();
    placeChildren();
    m_mark->show();
}

QStringList ReceiveView::shownTimes() const
{
    QStringList out;
    if (!m_timesShown)
        return out;
    const int bottom = viewport()->height();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
        if (box.top() >= bottom)
            break;
        out << timeText(block.userState());
    }
    return out;
}

bool ReceiveView::event(QEvent *event)
{
    // The edit's own paint events go to its viewport; this one is the frame's.
    if (event->type() == QEvent::Paint) {
        paintFrame();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void ReceiveView::paintFrame()
{
    // The style's frame, one device pixel at a time: in the edit's own coordinates it misses a
    // side at 125 % and 150 % (see DevicePixels). The scroll bars are always off, so there is no
    // corner between them to paint.
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    const DevicePixels::Area area = DevicePixels::take(painter, frameRect());
    for (int i = 0; i < area.lineWidth; ++i) {
        option.rect = area.pixels.adjusted(i, i, -i, -i);
        style()->drawPrimitive(QStyle::PE_Frame, &option, &painter, this);
    }
}

void ReceiveView::contextMenuEvent(QContextMenuEvent *event)
{
    const std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    menu->addSeparator();
    QAction *times = menu->addAction(QString::fromUtf8(ShowTimesText));
    times->setObjectName(QStringLiteral("actShowReceiveTimes"));
    times->setCheckable(true);
    times->setChecked(m_timesShown);
    connect(times, &QAction::toggled, this, [this](bool on) { setShowTimes(on); });
    menu->exec(event->globalPos());
}

void ReceiveView::resizeEvent(QResizeEvent *event)
{
    // The scroll bar counts lines from the top: a shorter view keeps the same first line and so
    // leaves the newest ones below it. A view that followed the newest line goes on following.
    QScrollBar *bar = verticalScrollBar();
    const bool following = bar->value() >= bar->maximum();
    QPlainTextEdit::resizeEvent(event);
    if (following)
        bar->setValue(bar->maximum());
    placeChildren();
}

int ReceiveView::timesWidth() const
{
    return fontMetrics().horizontalAdvance(QString::fromLatin1(TimeSample)) + 2 * TimesGap;
}

void ReceiveView::placeChildren()
{
    const QRect inside = contentsRect();
    m_times->setGeometry(inside.left(), inside.top(), timesWidth(), inside.height());
    const QSize mark = m_mark->sizeHint();
    m_mark->setGeometry(inside.right() - mark.width() - 6, inside.bottom() - mark.height() - 4, mark.width(),
                        mark.height());
}

void ReceiveView::hideMarkAtBottom()
{
    if (m_mark->isVisible() && verticalScrollBar()->value() >= verticalScrollBar()->maximum())
        m_mark->hide();
}

void ReceiveView::goToNewest()
{
    // The text cursor goes along, as with Ctrl+End, so the next key does not jump back up.
    moveCursor(QTextCursor::End);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ReceiveView::paintTimes(QPainter &painter, const QRect &area)
{
    painter.fillRect(area, TimesBackground);
    painter.setPen(TimesText);
    painter.setFont(font());
    // Every time has the same width (the digits of a text font are of one width): drawn at one
    // place, without a layout of its own per line.
    const QFontMetrics metrics = painter.fontMetrics();
    const int left = m_times->width() - TimesGap - metrics.horizontalAdvance(QString::fromLatin1(TimeSample));
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
        const qreal top = box.top() + viewport()->y() - m_times->y();
        if (top > area.bottom())
            break;
        if (top + box.height() < area.top() || block.userState() < 0 || block.layout()->lineCount() == 0)
            continue;
        // On the baseline the edit draws the line's text on, unrounded as the edit leaves it: a
        // baseline worked out from the block's height lands lower on the newest line, whose block
        // is laid out without the leading below it, and rounded apart at a fractional scale.
        const QTextLine line = block.layout()->lineAt(0);
        painter.drawText(QPointF(left, top + line.y() + line.ascent()), timeText(block.userState()));
    }
}
