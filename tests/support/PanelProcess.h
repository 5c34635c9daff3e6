#pragma once

// The panel as a process of its own: a test program started again with a flag plays the panel,
// so that what only a whole process shows (its end, a real display's events) can be watched
// from the test. POSIX only, as the port tree it runs on.

#include "Main.h"
#include "PanelWindow.h"
#include "TComComboBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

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
