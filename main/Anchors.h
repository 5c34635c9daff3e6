#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps children at fixed distances from the edges they are anchored to as their parent is
// resized, the way the window was laid out: left/top anchored widgets stay put, bottom-anchored
// ones keep their distance from the bottom, and a widget anchored to both opposite edges grows.
class Anchors : public QObject
{
    Q_OBJECT

public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    // designSize: the parent's size the children's geometries were given for.
    Anchors(QWidget *parent, QSize designSize);
    void anchor(QWidget *widget, int edges);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry
    {
        QWidget *widget;
        QRect design;
        int edges;
    };
    void apply(QSize size);

    QSize m_design;
    QList<Entry> m_entries;
};
