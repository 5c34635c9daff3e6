#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>

// The lamps' colours: white is off, whatever was lit before.
namespace LampColour {
inline const QColor Off{0xFF, 0xFF, 0xFF};
inline const QColor On{0x00, 0xFF, 0x00};
inline const QColor Alarm{0xFF, 0x00, 0x00};
} // namespace LampColour

// A status lamp: a circle centred in its box, black outline, filled with its current colour.
// A stale lamp (its colour may no longer be the device's state: polls went unanswered, or the
// link went) keeps its colour and gets a grey dashed outline and a grey hatch instead.
//
// A screen reader finds it as a text that says what the eye sees: its caption and whether it is
// lit, "1 Alarm: on" or "1 Alarm: off", and while stale why after that: ", stale since 02:13:30"
// or ", no link since 02:13:30". It
// is off in white, the colour it starts in, and on in any other. Each change of that text is
// announced (a name change event), at most once per change of state, never per repaint.
class TShape : public QWidget
{
    Q_OBJECT

public:
    explicit TShape(QWidget *parent = nullptr);

    QColor brushColor() const { return m_brush; }
    bool isOn() const { return m_brush != LampColour::Off; }
    enum class Stale {
        No,
        Unanswered, // since the last status record
        NoLink,     // since the link went
    };
    bool stale() const { return m_stale != Stale::No; }
    void setStale(Stale why, const QDateTime &since = QDateTime());
    // The colour counts at once. drawNow false leaves the repaint to the next drawIfChanged(),
    // so a caller can draw many changes in one frame.
    void setBrushColor(const QColor &color, bool drawNow = true);
    // Repaints the lamp if its colour changed since it was last drawn or asked to be.
    void drawIfChanged();
    bool drawPending() const { return m_drawPending; }

    // The text of the label beside the lamp, which names it.
    void setCaption(const QString &caption);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void describe();

    QColor m_brush = LampColour::Off;
    Stale m_stale = Stale::No;
    QDateTime m_staleSince;
    bool m_drawPending = false;
    QString m_caption;
};
