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
class TStatusLabel : public QLabel
{
public:
    explicit TStatusLabel(QWidget *parent = nullptr);

    // `elidable`: the part of `text` to shorten first (see elideMiddleOf()).
    void setText(const QString &text, const QString &elidable = QString());
    // The whole text, as given, whatever is shown.
    QString text() const { return m_text; }
    QString shownText() const { return QLabel::text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateShown();

    QString m_text;
    QString m_elidable;
};
