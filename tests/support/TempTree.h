#pragma once

// A port tree of the test's own: <root>/dev/<name> symlinks to real pseudo-terminals, and an
// empty <root>/sys/class/tty, so the panel lists and opens exactly the ports a test made.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TempTree
{
public:
    TempTree()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("dev"));
        QDir(m_dir.path()).mkpath(QStringLiteral("sys/class/tty"));
    }
    QString root() const { return m_dir.path(); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    bool link(const QString &name, const QString &target) const
    {
        return QFile::link(target, path(QStringLiteral("dev/") + name));
    }

private:
    QTemporaryDir m_dir;
};
