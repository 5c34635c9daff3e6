#pragma once

#include "LampHistory.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

// One lamp's last hour drawn as a bar: the hour runs from the left edge to "now" at the right,
// coloured by the lamp's state (its on colour, white for off, hatched for stale, grey for no
// link); faint lines mark every quarter hour. Hovering shows the time and the state under the
// pointer. A screen reader finds the history's summary as its description.
//
// Drawing follows the history at most five times a second, and once every few seconds as the hour
// moves on: a flood that switches the lamp with every read costs a few paints, not one each.
class LampStrip : public QWidget
{
public:
    LampStrip(const LampHistory &history, const QString &caption, const QColor &onColour, QWidget *parent);

    // The history changed.
    void changed();

    // The text for a point of the bar, "02:13:41 · on": the time of day as the wall clock runs
    // now.
    QString toolTipAt(int x) const;
    // The moment at a point of the bar, on the monotonic clock the history keeps.
    qint64 timeAt(int x) const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    QRect inside() const;
    int xOf(qint64 time, qint64 nowMs) const;

    const LampHistory &m_history;
    QString m_caption;
    QColor m_on;
    QTimer m_throttle;
    QTimer m_moveOn;
};

// The row of strips right of the lamps' captions, one per lamp, level with each, and the time
// axis above them. It shares its place with another widget (the link notice): while that one is
// shown it takes the right part and the strips the rest, so both stay whole.
class LampStrips : public QWidget
{
public:
    // rows: the top of each lamp's caption in this widget's coordinates, with its height.
    explicit LampStrips(QWidget *parent);

    LampStrip *addStrip(const LampHistory &history, const QString &caption, const QColor &onColour, int rowTop,
                        int rowHeight);
    // `notice` becomes a child of this widget, at the right, `width` wide.
    void shareWith(QWidget *notice, int width);
    QList<LampStrip *> strips() const { return m_strips; }

    static constexpr int AxisHeight = 14;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void arrange();

    struct Row
    {
        int top;
        int height;
    };
    QList<LampStrip *> m_strips;
    QList<Row> m_rows;
    QWidget *m_notice = nullptr;
    int m_noticeWidth = 0;
};
