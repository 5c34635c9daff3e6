#include "SystemEventLog.h"
#include "SystemEventLog_p.h"

#include <QRegularExpression>

#include <cstdio>
#include <memory>
#include <windows.h>

namespace {

// The Application log's source; the installer registers it under this name
// (HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Quarvel-Control).
constexpr wchar_t SourceName[] = L"Quarvel-Control";

struct SourceCloser {
    void operator()(HANDLE source) const
    {
        if (source)
            DeregisterEventSource(source);
    }
};

} // namespace

LinkEvent linkEventOf(const QString &line)
{
    // The journal's line leads with the local time and the program's name, which Event Viewer
    // shows in columns of its own; the rest ("COM6: link failed: ...") is the event's text.
    static const QRegularExpression lead(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d Quarvel-Control: )"));
    LinkEvent event;
    const QRegularExpressionMatch match = lead.match(line);
    event.text = match.hasMatch() ? line.mid(match.capturedLength()) : line;
    // A drop, a record cut short and an outage no longer waited for want the administrator's
    // eye (Event Viewer's warnings); an open, a return and the waiting itself are information.
    const int colon = event.text.indexOf(QLatin1String(": "));
    const QStringView what = colon < 0 ? QStringView(event.text) : QStringView(event.text).mid(colon + 2);
    static const QLatin1String warnings[] = {QLatin1String("link failed"), QLatin1String("waiting given up"),
                                             QLatin1String("not waited for"),
                                             QLatin1String("the record being received was cut short")};
    for (const QLatin1String &warning : warnings) {
        if (what.startsWith(warning))
            event.warning = true;
    }
    return event;
}

std::function<void(const QString &line)> systemEventSink()
{
    // Opened once for the panel's life: a source needs no registration to be written to (Event
    // Viewer then shows the text beside a note that the source is unknown).
    auto source = std::shared_ptr<void>(RegisterEventSourceW(nullptr, SourceName), SourceCloser());
    return [source](const QString &line) {
        std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fflush(stderr);
        if (!source)
            return;
        const LinkEvent event = linkEventOf(line);
        const std::wstring text = event.text.toStdWString();
        const wchar_t *strings[] = {text.c_str()};
        // One message (LinkEventMessageId) of the program file's message table, "%1": Event
        // Viewer shows the text as it is.
        ReportEventW(source.get(), event.warning ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE, 0,
                     LinkEventMessageId, nullptr, 1, 0, strings, nullptr);
    };
}
