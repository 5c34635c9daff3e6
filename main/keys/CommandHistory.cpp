#include "CommandHistory.h"

void CommandHistory::add(const QString &command)
{
    m_lines.clear();
    m_at = -1;
    if (!command.isEmpty() && (m_sent.isEmpty() || m_sent.constLast() != command))
        m_sent.append(command);
}

std::optional<QString> CommandHistory::older(const QString &shown)
{
    if (m_sent.isEmpty())
        return std::nullopt;
    if (m_at < 0) {
        m_lines = m_sent;
        // After a send the field still holds that command: the first Up goes to the one
        // before, and Down comes back to it.
        if (shown != m_sent.constLast())
            m_lines.append(shown);
        m_at = m_lines.size() - 1;
    }
    m_lines[m_at] = shown;
    if (m_at == 0)
        return std::nullopt;
    return m_lines.at(--m_at);
}

std::optional<QString> CommandHistory::newer(const QString &shown)
{
    if (m_at < 0 || m_at + 1 >= m_lines.size())
        return std::nullopt;
    m_lines[m_at] = shown;
    return m_lines.at(++m_at);
}
