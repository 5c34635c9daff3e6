#pragma once

#include <QColor>
#include <QWidget>

// A status lamp: a circle centred in its box, black outline, filled with its current colour.
// A stale lamp (its colour may no longer be the device's state) keeps its colour and gets a
// grey dashed outline and a grey hatch instead.
class TShape : public QWidget
{
    Q_OBJECT

public:
    explicit TShape(QWidget *parent = nullptr);

    QColor brushColor() const { return m_brush; }
    bool stale() const { return m_stale; }
    void setStale(bool stale);
    // The colour counts at once. drawNow false leaves the repaint to the next drawIfChanged(),
    // so a caller can draw many changes in one frame.
    void setBrushColor(const QColor &color, bool drawNow = true);
    // Repaints the lamp if its colour changed since it was last drawn or asked to be.
    void drawIfChanged();
    bool drawPending() const { return m_drawPending; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_brush = Qt::white;
    bool m_stale = false;
    bool m_drawPending = false;
};
