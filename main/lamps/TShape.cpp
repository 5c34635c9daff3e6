#include "TShape.h"

#include "serial/ClockText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace {

// Without this a lamp is an anonymous filler; a text is what screen readers read out.
QAccessibleInterface *lampInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("TShape") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::StaticText);
    return nullptr;
}

} // namespace

TShape::TShape(QWidget *parent) : QWidget(parent)
{
    static const bool accessible = (QAccessible::installFactory(lampInterface), true);
    Q_UNUSED(accessible);
}

void TShape::setCaption(const QString &caption)
{
    m_caption = caption;
    describe();
}

void TShape::describe()
{
    if (m_caption.isEmpty())
        return; // nothing to call it by yet
    QString text = QStringLiteral("%1: %2").arg(m_caption, isOn() ? QStringLiteral("on") : QStringLiteral("off"));
    if (stale()) {
        text += m_stale == Stale::NoLink ? QStringLiteral(", no link") : QStringLiteral(", stale");
        if (m_staleSince.isValid())
            text += QStringLiteral(" since %1").arg(clockText(m_staleSince));
    }
    setAccessibleName(text); // announces the change, if it is one
}

void TShape::setBrushColor(const QColor &color, bool drawNow)
{
    if (color == m_brush)
        return;
    const bool wasOn = isOn();
    m_brush = color;
    if (isOn() != wasOn)
        describe();
    m_drawPending = true;
    if (drawNow)
        drawIfChanged();
}

void TShape::drawIfChanged()
{
    if (!m_drawPending)
        return;
    m_drawPending = false;
    update(); // this lamp's box only
}

void TShape::setStale(Stale why, const QDateTime &since)
{
    const QDateTime shownSince = why == Stale::No ? QDateTime() : since;
    if (why == m_stale && shownSince == m_staleSince)
        return;
    m_stale = why;
    m_staleSince = shownSince;
    describe();
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    m_drawPending = false; // whatever asked for this paint, it shows the colour as it is now
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(m_brush);
    const int d = std::min(width(), height()) - 1;
    const QRectF circle = QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!stale()) {
        painter.drawEllipse(circle);
        return;
    }
    // The colour stays the device's last word; the hatch leaves most of it showing.
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(circle);
    painter.setBrush(QBrush(QColor(0x60, 0x60, 0x60), Qt::BDiagPattern));
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1.5, Qt::DashLine));
    painter.drawEllipse(circle);
}
