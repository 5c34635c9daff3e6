#include "ErrorReport.h"
#include "LogWriter.h"
#include "Main.h"

#include <QScreen>

int main(int argc, char *argv[])
{
    ignoreFileSignals();
    TQuarvelApplication app(argc, argv);
    TQuarvel Quarvel;
    // Opens centred on the desktop, as a top-level window with its own taskbar entry.
    Quarvel.show();
    if (const QScreen *screen = Quarvel.screen()) {
        QRect frame = Quarvel.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        Quarvel.move(frame.topLeft());
    }
    return app.exec();
}
