#pragma once

// What the window's handlers decide, kept apart from the widgets so it can be tested alone.

#include <QString>
#include <stdexcept>

class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The integer conversion operators know from the cycle field: leading spaces, an optional sign,
// then decimal digits or a hexadecimal number after "$", "x" or "0x" (either case). Anything
// else, including an empty text, a trailing character or a value outside 32 bits, throws
// EConvertError "'<text>' ist kein gültiger Integerwert".
int strToInt(const QString &text);

// The poll period for a cycle of `seconds`; 0 stops polling. A negative cycle (only pasted
// text can give one) stops polling too.
int logCycleIntervalMs(int seconds);

// The name the save dialog proposes: the file field's text with ".csv" appended, unless it
// already ends in ".csv" (any case), so choosing again does not grow "data.csv.csv". A field
// that names no file (empty, or a folder) proposes no name: ".csv" alone would make a hidden
// file without a name.
QString proposedLogName(const QString &field);

// The dialog's starting folder from the file field: one trailing separator ("\" or "/") is
// dropped, unless it is the only character or follows ":".
QString initialDirFromField(const QString &field);

// A log file name that names no file: nothing is written to it.
bool namesNoFile(const QString &fileName);

// The folder the save dialog opens in: the starting folder when it names one (it has a folder
// separator or a drive), else the proposed name's own folder when it names one (empty: the
// dialog takes it from the name), else `unnamed`. That is where a File field without a folder
// leads: on Windows the user's Documents, since the shortcut starts the panel in its program
// folder, where a standard user may not write; elsewhere empty, the current folder.
QString dialogStartFolder(const QString &initialDir, const QString &proposedName, const QString &unnamed);
