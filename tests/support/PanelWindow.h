#pragma once

// The panel's window on a port tree of the test's own, with no line of the test's: for what the
// window does by itself (keys, fields, dialogs, the log file's name, how it looks). The same on
// every platform; PanelFixture adds a line the test plays the device on.

#include "main/lamps/TShape.h"
#include "main/Main.h"
#include "main/TComComboBox.h"
#include "main/TTimer.h"
#include "serial/TComPort.h"
#include "TempTree.h"

#include <QtGlobal>
#ifndef Q_OS_WIN
#include "MachineRoot.h"
#endif

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

// Puts the window's link and its Interface list on the port tree under `root` (its dev/ and
// sys/class/tty/), as the machine's own /dev and /sys are for the operator, and lists that
// tree's ports. Windows has only the machine's own ports: there the list is just built.
inline void usePortTree(TQuarvel &form, const QString &root)
{
#ifdef Q_OS_WIN
    Q_UNUSED(root);
#else
    setMachineRoot(root);
#endif
    form.ActComPort1->setComPort(form.ComPort1);
}

// Picks a port from the Interface list as from its open list: delivered as an event, so an
// error the change raises reaches the error report as it would for the operator.
inline void choosePort(TQuarvel &form, const QString &name)
{
    TComComboBox *combo = form.ActComPort1;
    const int index = combo->findText(name);
    QVERIFY2(index >= 0, qPrintable(name));
    QMetaObject::invokeMethod(
        combo,
        [combo, index] {
            combo->setCurrentIndex(index);
            emit combo->activated(index);
        },
        Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents(combo);
}

// Makes the window active again after a dialog, as the desktop's window manager does (the
// test platform has none); keys go nowhere before.
inline void backToWindow(QWidget *window)
{
    if (!window->isActiveWindow())
        window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// The object name of the control that has the focus, as a test's message shows it.
inline QString focusName()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("<none>");
}

// Walks the window with Tab until `target` has the focus, as an operator does; fails when a
// whole round never reaches it.
inline void tabTo(QWidget *target)
{
    backToWindow(target->window());
    for (int presses = 0; presses < 32 && QApplication::focusWidget() != target; ++presses)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target->window(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), target);
}

// Clicks into a field and empties it with Backspace from its end, as an operator does.
inline void clickAndEmpty(QLineEdit *field)
{
    backToWindow(field->window());
    QTest::mouseClick(field, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_End);
    for (qsizetype i = field->text().size(); i > 0; --i)
        QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QString());
}

// Ticks "Get Logdata" and types the cycle in seconds, leaving the field with Tab, as the
// operator does. The window must be the active one.
inline void pollEvery(TQuarvel &form, const QString &seconds)
{
    if (!form.chkbxLogdata->isChecked())
        QTest::mouseClick(form.chkbxLogdata, Qt::LeftButton);
    QVERIFY(form.chkbxLogdata->isChecked());
    clickAndEmpty(form.edtLogCyle);
    QTest::keyClicks(QApplication::focusWidget(), seconds);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(form.tmrLogData->Interval(), seconds.toInt() * 1000);
}

struct PanelWindow
{
    // Variants a test may ask for.
    struct Options
    {
        // true: the window waits for openWindow(), so the test can set up first.
        bool windowLater = false;
        // true: the window is made the active one, not only shown.
        bool active = false;
    };

    TempTree tree;
#ifndef Q_OS_WIN
    UseMachineRoot machineRoot{tree.root()};
#endif
    std::unique_ptr<TQuarvel> form;
    bool active = false;

    PanelWindow() : PanelWindow(Options{}) {}
    explicit PanelWindow(const Options &options) : active(options.active)
    {
        if (!options.windowLater)
            openWindow();
    }

    // prepare sees the window before it is shown.
    void openWindow(const std::function<void(TQuarvel &)> &prepare = {})
    {
        form = std::make_unique<TQuarvel>();
        usePortTree(*form, tree.root());
        if (prepare)
            prepare(*form);
        form->show();
        if (active) {
            form->activateWindow();
            if (!QTest::qWaitForWindowActive(form.get()))
                qWarning("window not active");
        } else if (!QTest::qWaitForWindowExposed(form.get())) {
            qWarning("window not exposed");
        }
    }

    QString file(const QString &name) const { return tree.path(name); }
    QString logPath() const { return file(QStringLiteral("log.csv")); }
    // Set-up only: what choosing the file in the dialog and ticking "Save Logdata" leave
    // behind, without the dialog. A test of the choice itself goes through the dialog
    // (DialogDriver).
    void logTo(const QString &fileName)
    {
        form->svLogdata.FileName = fileName;
        form->edtLogfilename->setText(fileName);
        form->chkbxSaveLog->setChecked(true);
    }
    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
    }
    QByteArray logBytes() const { return contents(logPath()); }
    // The status bar's log part says nothing is wrong: while Save Logdata is ticked, where the
    // records go ("Logging to log.csv · 3 records · last 02:13:30"); otherwise nothing.
    bool logStateFine() const
    {
        const QString text = form->lblLogState->text();
        if (!form->chkbxSaveLog->isChecked())
            return text.isEmpty();
        const QString name = QFileInfo(form->svLogdata.FileName).fileName();
        return text.startsWith(QStringLiteral("Logging to %1 · ").arg(name));
    }

    // led1..led4 as "1" (its on colour) or "0" (white), "?" for anything else.
    QString lamps() const
    {
        const auto state = [](TShape *lamp, const QColor &on) {
            return QLatin1Char(lamp->brushColor() == on ? '1' : lamp->brushColor() == LampColour::Off ? '0' : '?');
        };
        QString out;
        out += state(form->led1, LampColour::Alarm);
        out += state(form->led2, LampColour::On);
        out += state(form->led3, LampColour::On);
        out += state(form->led4, LampColour::On);
        return out;
    }
};
