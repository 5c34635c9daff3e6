/*
 * Turns the text of the window's fields into numbers, file names and folders, each function
 * working on its arguments alone. proposedLogName() relies on namesNoFile(), and
 * dialogStartFolder() tries the folder before the proposed name. Unusable names give an empty
 * string, whereas strToInt() throws, so its callers must expect EConvertError.
 */
#include "FormLogic.h"

#include <limits>


int strToInt(const QString &text)
{
    // toStdString() gives UTF-8, which runGuarded() expects when it turns what() back into a
    // QString.
    const auto fail = [&]() -> int {
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text).toStdString());
    };
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');

    int base = 10;
    if (i < text.size() && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i < text.size() && text[i].toLower() == QLatin1Char('x')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == QLatin1Char('0') && text[i + 1].toLower() == QLatin1Char('x')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix without digits, such as "-" or "$", fails here.
    if (i >= text.size())
        return fail();

    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].toLower().unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else
            return fail();
        value = value * base + d;
        // Checked after each digit, so the 64-bit value cannot overflow however long the text. The
        // extra 1 lets "-2147483648" through; without its minus sign, the same number is refused
        // after the loop.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return fail();
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return fail();
    return int(value);
}

int logCycleIntervalMs(int seconds)
{
    // Above 2147483 seconds the product passes the int range, so it is formed in 64 bits and
    // capped.
    if (seconds <= 0)
        return 0;
    // QTimer takes an int; a period beyond that never comes due in practice anyway.
    return int(std::min<qint64>(qint64(seconds) * 1000, std::numeric_limits<int>::max()));
}

QString proposedLogName(const QString &field)
{
    if (namesNoFile(field))
        return QString();
    if (field.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return field;
    return field + QLatin1String(".csv");
}

QString initialDirFromField(const QString &field)
{
    if (field.size() < 2)
        return field;
    const QChar last = field.back();
    // "C:\logs\" becomes "C:\logs", but "C:\" stays whole, since "C:" alone means the drive's
    // current folder.
    if ((last == QLatin1Char('\\') || last == QLatin1Char('/')) && field[field.size() - 2] != QLatin1Char(':'))
        return field.chopped(1);
    return field;
}

bool namesNoFile(const QString &fileName)
{
    return fileName.isEmpty() || fileName.endsWith(QLatin1Char('\\')) || fileName.endsWith(QLatin1Char('/'));
}

namespace {

bool namesFolder(const QString &path)
{
    return path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))
        || (path.size() >= 2 && path[1] == QLatin1Char(':'));
}

} // namespace

QString dialogStartFolder(const QString &initialDir, const QString &proposedName, const QString &unnamed)
{
    if (namesFolder(initialDir))
        return initialDir;
    if (namesFolder(proposedName))
        return QString();
    return unnamed;
}
