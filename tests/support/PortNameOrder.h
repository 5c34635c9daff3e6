#pragma once

// The port list's order under each locale an operator may run the panel in: sortPortNames()
// must give the same order in all of them, the C locale too.

#include "serial/PortLister.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTest>

// Where sortPortNames() orders `names` otherwise than `expected`, as "LOCALE: NAMES IN ITS
// ORDER"; empty where every locale gives `expected`. The default locale is left as it was.
inline QString portOrderDifference(const QStringList &names, const QStringList &expected)
{
    const QLocale previous;
    for (const char *locale : {"C", "en_US", "de_DE", "sv_SE"}) {
        QLocale::setDefault(QLocale(QLatin1String(locale)));
        const QStringList sorted = ::sortPortNames(names);
        QLocale::setDefault(previous);
        if (sorted != expected)
            return QStringLiteral("%1: %2").arg(QLatin1String(locale), sorted.join(u' '));
    }
    return {};
}

// The check of one row of a table with the columns "names" and "expected" (QStringList each).
inline void verifyPortOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    const QString difference = portOrderDifference(names, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}
