#include "TStatusLabel.h"

#include "ToolTip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

QString elideMiddleOf(const QString &text, const QString &part, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const qsizetype at = part.isEmpty() ? -1 : text.indexOf(part);
    if (at >= 0) {
        const QString before = text.left(at);
        const QString after = text.mid(at + part.size());
        // Kerning across the joins can make the sum of the pieces differ by a pixel or two,
        // so the part's room is narrowed until the joined text really fits.
        for (int room = width - metrics.horizontalAdvance(before + after); room > 0;) {
            const QString shortPart = metrics.elidedText(part, Qt::ElideMiddle, room);
            if (shortPart.isEmpty())
                break;
            const QString joined = before + shortPart + after;
            const int over = metrics.horizontalAdvance(joined) - width;
            if (over <= 0)
                return joined;
            room -= over;
        }
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

TStatusLabel::TStatusLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The status bar shares its width by stretch: a long text must not take the other part's.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A part with nothing to say takes no room: the other part gets the whole bar.
    hide();
}

void TStatusLabel::setText(const QString &text, const QString &elidable)
{
    if (text == m_text && elidable == m_elidable)
        return;
    m_text = text;
    m_elidable = elidable;
    setToolTip(plainToolTip(text));
    // Announced as QLabel's own setText() announces a new text.
    setAccessibleName(text);
    // Shown or hidden, the bar shares its width anew; a new text alone changes no size.
    setVisible(!text.isEmpty());
    updateShown();
}

QSize TStatusLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_text) + m.left() + m.right() + 2 * margin(),
            minimumSizeHint().height()};
}

QSize TStatusLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return {0, fontMetrics().height() + m.top() + m.bottom() + 2 * margin()};
}

void TStatusLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateShown();
}

void TStatusLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateShown();
}

void TStatusLabel::paintEvent(QPaintEvent *)
{
    // As QLabel draws a plain text without a shortcut.
    QPainter painter(this);
    drawFrame(&painter);
    const QRect inside = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int align = QStyle::visualAlignment(layoutDirection(), alignment())
                      | (m_shown.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    style()->drawItemText(&painter, inside, align, palette(), isEnabled(), m_shown, foregroundRole());
}

void TStatusLabel::updateShown()
{
    const int width = contentsRect().width() - 2 * margin();
    QString shown = elideMiddleOf(m_text, m_elidable, fontMetrics(), std::max(0, width));
    if (shown == m_shown)
        return;
    m_shown = std::move(shown);
    update(contentsRect());
}
