#include "PortLister.h"
#include "PortLister_p.h"

#include <QCollator>

#include <algorithm>

QStringList sortPortNames(QStringList names)
{
    const QCollator collator = portNameCollator();
    // Names equal but for case still need a fixed order, or the list would shuffle between
    // rescans.
    std::sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}
