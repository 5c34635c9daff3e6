#include "LongPath.h"

namespace {

// MAX_PATH counts the terminating null: 259 characters are the longest plain path.
constexpr qsizetype PlainLimit = 260;

bool isDriveLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

} // namespace

QString longPathForm(const QString &fullPath)
{
    QString path = fullPath;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // "\\?\..." is already in the long form, "\\.\..." names a device (COM1, a pipe) and stays one.
    if (path.startsWith(QLatin1String("\\\\?\\")) || path.startsWith(QLatin1String("\\\\.\\")))
        return path;
    if (path.size() < PlainLimit)
        return path;
    if (path.size() >= 3 && isDriveLetter(path[0]) && path[1] == QLatin1Char(':') && path[2] == QLatin1Char('\\'))
        return QLatin1String("\\\\?\\") + path;
    // \\server\share\...; "\\" alone, or a server without a share, is no path to a file.
    if (path.startsWith(QLatin1String("\\\\")) && path.indexOf(QLatin1Char('\\'), 2) > 2)
        return QLatin1String("\\\\?\\UNC\\") + path.mid(2);
    // Relative to the current folder, to the current drive's root ("\Logs") or to a drive's
    // current folder ("C:Logs"): only the system knows where that is.
    return path;
}
