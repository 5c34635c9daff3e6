#pragma once

#include <QColor>
#include <QWidget>

// A status lamp: a circle centred in its box, black outline, filled with its current colour.
class TShape : public QWidget
{
    Q_OBJECT

public:
    explicit TShape(QWidget *parent = nullptr);

    QColor brushColor() const { return m_brush; }
    void setBrushColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_brush = Qt::white;
};
