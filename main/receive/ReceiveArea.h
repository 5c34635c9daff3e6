#pragma once

#include "device/LineFormat.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

class QPlainTextEdit;

// Feeds received lines into the receive area without letting a flood of records drown the
// window in layout work: lines arriving within a short refresh period of the last update are
// shown together at its end, and the area keeps only its newest maxLines lines. A line after
// a quiet spell is shown at once. Lines wait as received bytes: most of a flood scrolls out
// before it is shown, and is never turned into text.
//
// The view follows the newest line only while it is at the bottom: scrolled back, the lines in
// view stay in view (also while the oldest lines are cut, for as long as those in view exist)
// and linesBelow() says that new lines came out of sight. Each shown line keeps the time its
// batch arrived as its block's user state (milliseconds since midnight; -1 for text the
// operator typed), for the view to show when asked.
class ReceiveArea : public QObject
{
    Q_OBJECT

public:
    static constexpr int RefreshMs = 50;

    ReceiveArea(QPlainTextEdit *edit, int maxLines);

    void addLines(const QList<LineFormat::RxText> &lines);
    // Empties the area, including lines not yet shown.
    void clear();
    // Shows the lines not yet shown, now.
    void flush();
    bool hasPending() const { return !m_pending.isEmpty(); }

signals:
    // Lines were added below the view, which stayed where the operator had scrolled.
    void linesBelow();

private:
    // Cuts the oldest lines beyond maxLines; how many it cut.
    int trim();
    void stampNewest(qsizetype count);

    QPlainTextEdit *m_edit;
    int m_maxLines;
    QList<LineFormat::RxText> m_pending;
    QList<qint64> m_pendingTimes; // per pending line: its arrival, ms since the epoch
    QTimer m_refresh;
    QElapsedTimer m_sinceUpdate;
};
