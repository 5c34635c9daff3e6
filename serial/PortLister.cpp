#include "PortLister.h"
#include "PortLister_p.h"

#include <QCollator>

#include <algorithm>

QString readablePortName(const QString &name)
{
    // The bytes kept as U+DC80..U+DCFF (FileName_unix.h); Windows names never hold them.
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown[i].unicode();
        if (c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && QChar::isHighSurrogate(shown[i - 1].unicode())))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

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
