#pragma once

#include <QLabel>
#include <QString>

class QFontMetrics;

// Shortens `text` to fit `width` pixels. When `part` occurs in it (a path, say), only that part
// loses its middle, so what stands before and after it - the reason for a failure - stays
// readable; when even that does not fit, or there is no such part, the whole text loses its
// middle.
QString elideMiddleOf(const QString &text, const QString &part, const QFontMetrics &metrics, int width);

// One part of the status bar. Shows plain text only (a message may quote a file name or a
// device's words, which are never markup) on one line, shortened in the middle to the width
// it gets, with the whole text as its tooltip (plain as well). It takes the width its layout gives it (by
// stretch), so a long message never widens the window or pushes the other part away; without
// text it is hidden, so it leaves its room to the other part.
//
// Feed it through setText() of this class: QLabel's own setText() would bypass the shortening.
//
// It draws the shortened text itself rather than through QLabel's text: QLabel asks its layout
// to be worked out again with every new text, and the status bar answers each such request by
// repainting all of itself and asking every part for its size - once a record, for a text whose
// size the layout never uses (the parts share the bar by stretch). A screen reader gets the
// whole text as the label's name.
class TStatusLabel : public QLabel
{
public:
    explicit TStatusLabel(QWidget *parent = nullptr);

    // `elidable`: the part of `text` to shorten first (see elideMiddleOf()).
    void setText(const QString &text, const QString &elidable = QString());
    // The whole text, as given, whatever is shown.
    QString text() const { return m_text; }
    QString shownText() const { return m_shown; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateShown();

    QString m_text;
    QString m_elidable;
    QString m_shown;
};
