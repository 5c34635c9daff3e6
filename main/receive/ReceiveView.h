#pragma once

#include <QPlainTextEdit>

class QToolButton;

// The receive area as the operator reads it (ReceiveArea feeds it). Beside the edit's own
// behaviour it shows two things on request:
//   - "Show receive times" in its context menu puts each line's arrival time before it, in a
//     column of its own (HH:MM:SS.mmm, from the line's block user state; blank for text the
//     operator typed). The text itself, a copy of it and the log file stay as they are.
//   - a mark at its bottom edge while new lines came in below the view; clicking it (or going
//     to the end with Ctrl+End, or scrolling down) brings the view back to the newest line.
//
// No Q_OBJECT: it adds no signals or properties, and stays a QPlainTextEdit to everything that
// goes by class name (the accessibility bridge among them).
class ReceiveView : public QPlainTextEdit
{
public:
    static constexpr auto ShowTimesText = "Show receive times";

    ReceiveView(const QString &text, QWidget *parent);
    // As the window's form (Main.ui) makes it.
    explicit ReceiveView(QWidget *parent) : ReceiveView(QString(), parent) {}

    bool showsTimes() const { return m_timesShown; }
    void setShowTimes(bool on);
    // New lines came in below the view.
    void showNewLinesMark();
    QToolButton *newLinesMark() const { return m_mark; }
    // The times as shown beside the lines in view, top to bottom ("" for a line without one).
    QStringList shownTimes() const;

protected:
    bool event(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class TimesColumn;

    int timesWidth() const;
    void placeChildren();
    void hideMarkAtBottom();
    void paintFrame();
    void paintTimes(QPainter &painter, const QRect &area);
    void goToNewest();

    bool m_timesShown = false;
    QWidget *m_times;
    QToolButton *m_mark;
};
