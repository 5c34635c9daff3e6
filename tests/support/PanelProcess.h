#pragma once

// The panel as a process of its own: a test program started again with "--panel" plays the
// panel, so that what only a whole process shows (its end, a real display's events) can be
// watched from the test. POSIX only, as the port tree it runs on.

#include "app/ProcessSetup.h"
#include "main/Main.h"
#include "main/status/ErrorReport.h"
#include "main/TComComboBox.h"
#include "PanelWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <cstring>

// Starts this program again as the panel, with `arguments` after "--panel", in the environment
// set on `panel`; what it writes to its standard error goes to the test's. Whether it started.
inline bool startPanel(QProcess &panel, const QStringList &arguments)
{
    panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    panel.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--panel")} + arguments);
    return panel.waitForStarted(10000);
}

// The main() of a suite whose program plays the panel too. Started with "--panel", the process
// is set up as the program's main() sets it up, up to the panel's application object, and
// `panelSide` runs with the arguments after "--panel" (its exit code the process's); otherwise
// the tests of TestClass run under a TestApplication (QCoreApplication where the test side has
// no display of its own).
#define QUARVEL_PANEL_PROCESS_MAIN(TestClass, TestApplication, panelSide)                           \
    int main(int argc, char **argv)                                                                 \
    {                                                                                               \
        if (argc >= 2 && std::strcmp(argv[1], "--panel") == 0) {                                    \
            setUpProcess();                                                                         \
            TQuarvelApplication app(argc, argv);                                                    \
            return panelSide(QCoreApplication::arguments().mid(2));                                 \
        }                                                                                           \
        TestApplication app(argc, argv);                                                            \
        TestClass test;                                                                             \
        return QTest::qExec(&test, argc, argv);                                                     \
    }

// Shows the window on the port tree under `root`, picks "com1" in the Interface list, opens the
// link with a first send and logs every received text to `logFile`. 0 once all is set, otherwise
// the exit code for the process to end with.
inline int openLoggingPanel(TQuarvel &form, const QString &root, const QString &logFile)
{
    usePortTree(form, root);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 3;
    const int index = form.ActComPort1->findText(QStringLiteral("com1"));
    if (index < 0)
        return 4;
    form.ActComPort1->setCurrentIndex(index);
    emit form.ActComPort1->activated(index);
    form.edtOutput->clear();
    QTest::mouseClick(form.btnSend, Qt::LeftButton); // the first send opens the link
    form.svLogdata.FileName = logFile;
    form.chkbxSaveLog->setChecked(true);
    return 0;
}
