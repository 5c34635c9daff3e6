#pragma once

#include <QString>

class QWidget;

// The log file's save dialog: holds the chosen file name between runs of the dialog, the
// starting folder, and the filter last confirmed with. Execute() shows Qt's own widget-based
// file dialog on Linux, the same on every desktop; on Windows the system's own (Quick access,
// OneDrive, network places), where the platform has one (not the tests' offscreen platform,
// which drives Qt's).
class TSaveDialog
{
public:
    explicit TSaveDialog(QWidget *owner) : m_owner(owner) {}

    QString Title;
    QString Filter;     // "Description (*.ext)|*.ext|..." pairs
    QString FileName;   // always absolute once a name was confirmed
    QString InitialDir;
    // Added (after a dot) to a name typed without an extension, as long as the chosen filter
    // lists files of certain types; under one that lists every file the name stays as typed.
    QString DefaultExt;

    // Modal, proposing proposedName (none when empty: the operator types one; an empty name
    // cannot be confirmed). True when the operator confirmed a name; FileName is then that
    // name. On cancel nothing changes: where records go is never decided by a cancel.
    bool Execute(const QString &proposedName);

private:
    // Where the dialog opens when neither the starting folder nor the proposed name names a
    // folder; empty for the current folder. One per system (TSaveDialog_unix.cpp, _win.cpp).
    static QString folderForUnnamed();
    // Whether the system's own dialog is shown where the platform offers one.
    static bool systemDialog();

    QWidget *m_owner;
    int m_filterIndex = 0; // the filter last confirmed with; the first one until then
};
