#pragma once

// The window's controls as the panel lays them out: at fixed places in design pixels, with
// fonts given in pixels, and with the few habits of the panel's controls that Qt's own widgets
// lack. The window's own places, texts and fonts are in its form, Main.ui.

#include <QCheckBox>
#include <QFont>
#include <QLineEdit>
#include <QObject>
#include <QString>

#include <functional>

class QAbstractButton;
class QLabel;
class QWidget;

// A font of `family` at `px` pixels, whatever the screen's resolution.
QFont pixelFont(const QString &family, int px, bool bold = false);
QFont arial(int px, bool bold = false);

// Puts `widget` at its place in the window; a default QFont leaves the inherited one.
template <typename W>
W *place(W *widget, int x, int y, int w, int h, const QFont &font = QFont())
{
    widget->setGeometry(x, y, w, h);
    if (font != QFont())
        widget->setFont(font);
    return widget;
}

// Qt Designer gives a font's size in points, and a point is as many pixels as the screen's
// resolution makes it; the panel's fonts are pixels at the 96 dpi the form was drawn for. The
// fonts that `form` and its own controls set keep those pixels on any screen, so a text keeps
// its fit in its fixed place.
void keepDesignPixels(QWidget *form);

// A caption is as wide as its place or its text, whichever is wider, so a wider substitute font
// never cuts it short.
void sizeToText(QLabel *caption);

// A caption at its place, sized to its text (sizeToText).
QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h, const QFont &font);

// The caption names the control beside it for a screen reader, and is found as its label.
void captionFor(QLabel *caption, QWidget *control);

// Clicking the caption of a check box is clicking the box: the mouse's press and release on the
// caption reach the box as if they were on it (a release outside the caption lands outside the
// box), and the box takes the focus as a click on it gives it.
void captionClicks(QLabel *caption, QAbstractButton *box);

// Watches one control's events for as long as the control lives (it is the filter's parent),
// and handles them as every handler of the window is handled: an error thrown is reported, and
// the event is then left to the control.
class ControlFilter : public QObject
{
public:
    explicit ControlFilter(QWidget *control);

protected:
    // True when the event is taken here.
    virtual bool filter(QEvent *event) = 0;

private:
    bool eventFilter(QObject *watched, QEvent *event) final;
    QWidget *m_control;
};

// Calls `handler` when the focus leaves `control` for another control of its window; the
// window losing activation, or a popup opening, is no leaving. An error the handler throws is
// reported as any handler's.
void onExit(QWidget *control, std::function<void()> handler);

// A check box that reports the release of any mouse button pressed on it, after the click has
// had its effect on the tick.
class TCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;
    std::function<void()> OnMouseUp;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A one-line field whose selection can stay visible when the focus leaves it (QLineEdit always
// drops it then).
class TEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    bool HideSelection = true;

protected:
    void focusOutEvent(QFocusEvent *event) override;
};
