#pragma once

#include "LineFormat.h"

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

private:
    void trim();

    QPlainTextEdit *m_edit;
    int m_maxLines;
    QList<LineFormat::RxText> m_pending;
    QTimer m_refresh;
    QElapsedTimer m_sinceUpdate;
};
