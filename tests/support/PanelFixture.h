#pragma once

// The panel's window on a line of the test's own: a pseudo-terminal published under the start
// name "com1" in a port tree of the test's, so the test plays the device on the master side.
// Pseudo-terminals are POSIX's: on Windows the fixture is the window alone (PanelWindow), and a
// test that plays the device there is kept to POSIX with its reason.

#include "PanelWindow.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
using PanelFixture = PanelWindow;
#else

#include "PtyPair.h"

#include <map>

struct PanelFixture : PanelWindow
{
    // Variants a test may ask for.
    struct Options
    {
        // More ports in the tree beside "com1", each on a pty of its own (see port()).
        QStringList extraPorts;
        // false: the tree has no "com1" of the fixture's; the test publishes its own line there.
        bool ownCom1 = true;
        // true: the window waits for openWindow(), so the test can set up its line first.
        bool windowLater = false;
        // true: the window is made the active one, not only shown.
        bool active = false;
    };

    PtyPair pty;
    std::map<QString, PtyPair> extra;

    PanelFixture() : PanelFixture(Options{}) {}
    explicit PanelFixture(const Options &options)
        : PanelWindow({.windowLater = true, .active = options.active})
    {
        if (options.ownCom1)
            tree.link(QStringLiteral("com1"), pty.slavePath());
        for (const QString &name : options.extraPorts)
            tree.link(name, extra[name].slavePath()); // before the window lists the ports
        if (!options.windowLater)
            openWindow();
    }
    // The window goes before its lines, so it never sees them hang up.
    ~PanelFixture() { form.reset(); }
    PanelFixture(const PanelFixture &) = delete;
    PanelFixture &operator=(const PanelFixture &) = delete;

    // The device end of a port asked for in Options::extraPorts.
    PtyPair &port(const QString &name) { return extra.at(name); }

    // Sends the text as the operator does, with the Send button.
    void send(const QString &text)
    {
        form->edtOutput->setText(text);
        QTest::mouseClick(form->btnSend, Qt::LeftButton);
    }
    // The first send opens the link; its bare CR LF is taken off the line.
    void openLink()
    {
        send(QString());
        pty.read(2);
    }
};

#endif
