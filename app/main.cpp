#include "main/Main.h"
#include "main/StartGeometry.h"
#include "main/status/ErrorReport.h"
#include "main/WindowMenu.h"
#include "ProcessSetup.h"
#include "serial/LinkKeeper.h"
#include "serial/SystemEventLog.h"

int main(int argc, char *argv[])
{
    setUpProcess();
    TQuarvelApplication app(argc, argv);
    quitOnEndSignals();
    TQuarvel Quarvel;
    // The link's events where the system keeps them (Windows: the Application event log too).
    reportLinkEventsToSystem(*Quarvel.linkKeeper);
    // Opens centred on the desktop, as a top-level window with its own taskbar entry, within
    // the screen's free area even where that is smaller than the window's design size.
    showOnScreen(Quarvel);
    addAboutToWindowMenu(Quarvel);
    return app.exec();
}
