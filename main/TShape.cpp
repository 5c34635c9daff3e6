#include "TShape.h"

#include <QPainter>

TShape::TShape(QWidget *parent) : QWidget(parent) {}

void TShape::setBrushColor(const QColor &color, bool drawNow)
{
    if (color == m_brush)
        return;
    m_brush = color;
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

void TShape::setStale(bool stale)
{
    if (stale == m_stale)
        return;
    m_stale = stale;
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
    if (!m_stale) {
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
