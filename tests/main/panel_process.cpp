// The panel as a process of its own, for tests that must meet it the way the operator's
// desktop does (a window manager, a close request, the end of the process). It differs from
// the program only in where it finds its ports and that the log is chosen beforehand:
//   panel_process <port root> <log file>
// It opens the link on com1 with a first send, says "ready" on stdout, and runs until its
// window is closed.

#include "ErrorReport.h"
#include "LogWriter.h"
#include "Main.h"
#include "TComPort.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

int main(int argc, char *argv[])
{
    ignoreFileSignals();
    TQuarvelApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: panel_process <port root> <log file>\n");
        return 2;
    }
    TQuarvel form(nullptr, args[1]);
    form.svLogdata.FileName = args[2];
    form.chkbxSaveLog->setChecked(true);
    form.show();
    form.btnSend->click();
    if (!form.ComPort1->Connected()) {
        std::fprintf(stderr, "panel_process: the link did not open\n");
        return 1;
    }
    std::fprintf(stdout, "ready\n");
    std::fflush(stdout);
    return app.exec();
}
