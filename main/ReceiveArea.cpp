#include "ReceiveArea.h"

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
    m_pending += lines;
    // Lines that would scroll out before they are shown need not be shown at all.
    if (m_pending.size() > m_maxLines)
        m_pending.remove(0, m_pending.size() - m_maxLines);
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
    if (m_pending.size() >= m_maxLines) {
        // Everything shown so far scrolls out: one new content instead of appending as many
        // lines and cutting as many others.
        m_edit->setPlainText(text);
    } else {
        m_edit->appendPlainText(text);
        trim();
    }
    m_pending.clear();
    // The area has no scroll bars, so the newest line must stay in sight by itself.
    m_edit->verticalScrollBar()->setValue(m_edit->verticalScrollBar()->maximum());
    m_sinceUpdate.start();
}

void ReceiveArea::trim()
{
    // Cut the oldest lines in one step. (A block-count limit on the widget removes them one at
    // a time and lays out each line it removes, which costs more than showing it did.)
    QTextDocument *doc = m_edit->document();
    const int excess = doc->blockCount() - m_maxLines;
    if (excess <= 0)
        return;
    QTextCursor cursor(doc);
    cursor.setPosition(doc->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}
