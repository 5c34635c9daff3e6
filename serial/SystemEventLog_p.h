#pragma once

#include <QString>

// One link event as the Windows event log takes it: the journal line's words without its time
// and program name, and whether it is a warning.
struct LinkEvent {
    QString text;
    bool warning = false;
};
LinkEvent linkEventOf(const QString &line);

// The event's message in the program file's message table (app/Quarvel_Control.mc).
constexpr unsigned long LinkEventMessageId = 1;
