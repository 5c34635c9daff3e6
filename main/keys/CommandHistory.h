#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The commands sent in this run, recalled with Up and Down in the output field as in a shell:
// Up goes to older ones, Down to newer ones, and Down past the newest gives back what was being
// typed. Edits made to a recalled command are kept while browsing, so moving away and back does
// not lose them; the next send starts afresh from the commands as they were sent. Nothing is
// kept between runs.
class CommandHistory
{
public:
    // A command as it went out. An empty one, or one equal to the newest, is not stored again.
    void add(const QString &command);

    // What the field should show instead of `shown` (what it holds now), or nothing when there
    // is nothing older (Up) or newer (Down).
    std::optional<QString> older(const QString &shown);
    std::optional<QString> newer(const QString &shown);

    QStringList sent() const { return m_sent; }

private:
    QStringList m_sent;
    // While browsing: the sent commands as edited meanwhile, then the line that was being typed
    // (left out when it was the newest command itself, as after a send: the field keeps it).
    QStringList m_lines;
    qsizetype m_at = -1; // the line shown, in m_lines; -1 when not browsing
};
