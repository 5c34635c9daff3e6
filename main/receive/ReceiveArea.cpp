#include "ReceiveArea.h"

#include "serial/PanelClock.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

ReceiveArea::ReceiveArea(QPlainTextEdit *edit, int maxLines) : QObject(edit), m_edit(edit), m_maxLines(maxLines)
{
    // Undo steps would keep every line ever shown (and every cut) alive for as long as the
    // panel runs.
    m_edit->document()->setUndoRedoEnabled(false);
    m_refresh.setSingleShot(true);
    connect(&m_refresh, &QTimer::timeout, this, &ReceiveArea::flush);
}

void ReceiveArea::addLines(const QList<LineFormat::RxText> &lines)
{
    // One reading of the clock per batch: the lines of a read arrived together. The time of day
    // is worked out when the lines are shown, for all of them at once: a flood brings
    // thousands of batches a second, and most of them scroll out unseen.
    const qint64 arrived = PanelClock::wallMs();
    m_pending += lines;
    m_pendingTimes.insert(m_pendingTimes.size(), lines.size(), arrived);
    // Lines that would scroll out before they are shown need not be shown at all.
    if (m_pending.size() > m_maxLines) {
        const qsizetype gone = m_pending.size() - m_maxLines;
        m_pending.remove(0, gone);
        m_pendingTimes.remove(0, gone);
    }
    if (m_refresh.isActive())
        return;
    const qint64 since = m_sinceUpdate.isValid() ? m_sinceUpdate.elapsed() : RefreshMs;
    if (since >= RefreshMs)
        flush();
    else
        m_refresh.start(int(RefreshMs - since));
}

void ReceiveArea::clear()
{
    m_pending.clear();
    m_pendingTimes.clear();
    m_refresh.stop();
    m_edit->clear();
}

void ReceiveArea::flush()
{
    m_refresh.stop();
    if (m_pending.isEmpty())
        return;
    QString text;
    qsizetype size = m_pending.size();
    for (const auto &line : std::as_const(m_pending))
        size += line.text.size();
    text.reserve(size);
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += LineFormat::displayText(m_pending[i].text);
    }
    // The scroll bar counts lines: its value is the first line in view. It is hidden, but the
    // wheel and the keys move it.
    QScrollBar *bar = m_edit->verticalScrollBar();
    const bool follow = bar->value() >= bar->maximum();
    const int firstInView = bar->value();
    int cut = 0;
    QTextDocument *doc = m_edit->document();
    if (m_pending.size() >= m_maxLines) {
        // Everything shown so far scrolls out: one new content instead of appending as many
        // lines and cutting as many others.
        cut = doc->blockCount();
        m_edit->setPlainText(text);
    } else if (m_pending.size() == 1 && doc->blockCount() >= m_maxLines) {
        // One line in, one out, as with a record a second once the area is full. The edit's own
        // limit cuts that one line keeping the lines in view where they are on the screen, so
        // the view moves up by a line and only the new one is drawn; cut any other way, every
        // line in view is drawn again. The first kept line takes its own arrival time along.
        const int arrived = doc->findBlockByNumber(1).userState();
        doc->setMaximumBlockCount(m_maxLines);
        m_edit->appendPlainText(text);
        doc->setMaximumBlockCount(0);
        doc->firstBlock().setUserState(arrived);
        cut = 1;
    } else {
        m_edit->appendPlainText(text);
        cut = trim();
    }
    stampNewest(m_pending.size());
    m_pending.clear();
    m_pendingTimes.clear();
    if (follow) {
        // The area has no scroll bars, so the newest line must stay in sight by itself.
        bar->setValue(bar->maximum());
    } else {
        // The operator reads or selects further up: the lines in view stay there.
        bar->setValue(std::max(0, firstInView - cut));
        emit linesBelow();
    }
    m_sinceUpdate.start();
}

void ReceiveArea::stampNewest(qsizetype count)
{
    constexpr qint64 DayMs = 24 * 60 * 60 * 1000;
    QTextBlock block = m_edit->document()->lastBlock();
    for (qsizetype i = m_pendingTimes.size() - 1; i >= m_pendingTimes.size() - count && block.isValid(); --i) {
        // Each line's own offset: one across a change of daylight saving is told right.
        const qint64 offsetMs = qint64(PanelClock::offsetFromUtc(m_pendingTimes[i])) * 1000;
        block.setUserState(int(((m_pendingTimes[i] + offsetMs) % DayMs + DayMs) % DayMs));
        block = block.previous();
    }
}

int ReceiveArea::trim()
{
    // Cut the oldest lines in one step. (A block-count limit on the widget removes them one at
    // a time and lays out each line it removes, which costs more than showing it did.)
    QTextDocument *doc = m_edit->document();
    const int excess = doc->blockCount() - m_maxLines;
    if (excess <= 0)
        return 0;
    const QTextBlock firstKept = doc->findBlockByNumber(excess);
    // The cut ends where the first kept line begins, so that line takes the place of the first
    // one, whose arrival time stays with it: the kept line's own goes back on.
    const int arrived = firstKept.userState();
    QTextCursor cursor(doc);
    cursor.setPosition(firstKept.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    doc->firstBlock().setUserState(arrived);
    return excess;
}
