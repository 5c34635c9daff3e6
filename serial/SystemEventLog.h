#pragma once

#include "LinkKeeper.h"

#include <QString>

#include <functional>

// Where the link keeper's one-line events go besides standard error, so that an outage can be
// found afterwards wherever the panel was started from. On Linux that is standard error alone:
// the desktop session keeps it in the journal. On Windows a program started from the Start menu
// has no standard error, so each event also goes to the Application event log under the source
// "Quarvel-Control" (registered by the installer with the program file as its message file; the
// zip's copy writes under the same source unregistered, which Windows allows).
//
// Empty where standard error is all there is, which is the keeper's own default.
std::function<void(const QString &line)> systemEventSink();

// Hands KEEPER's events to systemEventSink() where there is one, as the panel does at its start.
inline void reportLinkEventsToSystem(LinkKeeper &keeper)
{
    if (auto sink = systemEventSink())
        keeper.eventSink = std::move(sink);
}
