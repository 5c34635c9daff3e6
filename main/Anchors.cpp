/*
 * A resize of the parent recomputes children from their recorded design rectangles, not their
 * current ones, so shrinking to zero and growing back loses nothing.
 */
#include "Anchors.h"

#include <QEvent>
#include <QWidget>

Anchors::Anchors(QWidget *parent, QSize designSize) : QObject(parent), m_design(designSize)
{
    parent->installEventFilter(this);
}

void Anchors::anchor(QWidget *widget, int edges)
{
    // The geometry is captured now, so it must already be set for the design size.
    m_entries.append({widget, widget->geometry(), edges});
}

bool Anchors::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == parent())
        apply(static_cast<QWidget *>(watched)->size());
    // False lets the parent still handle its own resize.
    return false;
}

void Anchors::apply(QSize size)
{
    const int dw = size.width() - m_design.width();
    const int dh = size.height() - m_design.height();
    for (const Entry &e : std::as_const(m_entries)) {
        QRect r = e.design;
        if (e.edges & Right) {
            // Design width 400, parent now 450: dw is 50, added to the width here, or to the left
            // edge without Left.
            if (e.edges & Left)
                r.setWidth(std::max(0, r.width() + dw));
            else
                r.moveLeft(r.left() + dw);
        }
        if (e.edges & Bottom) {
            if (e.edges & Top)
                r.setHeight(std::max(0, r.height() + dh));
            else
                r.moveTop(r.top() + dh);
        }
        e.widget->setGeometry(r);
    }
}
