#pragma once

// What a symlink says, for the port list, the link keeper, the simulator and the tests. POSIX
// only.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <climits>
#include <unistd.h>

// The link's own target as written, "." and ".." left in, also when it dangles (QFileInfo only
// offers resolved or absolutised targets); empty for anything that is not a link.
inline QByteArray readLink(const QByteArray &path)
{
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
    if (n <= 0)
        return {};
    target.truncate(n);
    return target;
}

// The same for a path as Qt names files.
inline QString linkTarget(const QString &path)
{
    return QFile::decodeName(readLink(QFile::encodeName(path)));
}
