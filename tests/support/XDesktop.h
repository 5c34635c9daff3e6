#pragma once

// An operator's desktop of the test's own: an Xvfb server on a display it picks itself (so it
// never meets another's), with a screen of the given size, openbox as the window manager and
// the X server's own key auto-repeat on at a desktop's usual rate (300 ms, then 25 a second).
// Driven as the operator does, through XTest: xdotool presses keys, holds them, moves the mouse,
// clicks and turns the wheel. Screenshots are what the server shows.

#include "StopProcess.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QStringList>
#include <QTemporaryFile>

class XDesktop
{
public:
    explicit XDesktop(QSize screen)
    {
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                      QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
        if (!m_xvfb.waitForStarted(10000))
            return;
        QDeadlineTimer deadline(20000);
        while (!m_xvfb.canReadLine() && m_xvfb.state() == QProcess::Running && !deadline.hasExpired())
            m_xvfb.waitForReadyRead(100);
        if (!m_xvfb.canReadLine())
            return;
        m_display = ':' + m_xvfb.readLine().trimmed();
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_env.remove(QStringLiteral("XAUTHORITY"));
        m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Under the sanitizers: libxkbcommon-x11 copies the keymap's names with strndup(),
        // which stops at the given length, from a reply where they are not NUL-terminated;
        // strict string checks take that for an overflow. libdbus, loaded by the xcb platform's
        // desktop integration, keeps a buffer to the end of the process. Both are left out;
        // everything else stays as the sanitizer run has it.
        if (m_env.contains(QStringLiteral("ASAN_OPTIONS"))) {
            m_env.insert(QStringLiteral("ASAN_OPTIONS"),
                         m_env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
            if (m_suppressions.open() && m_suppressions.write("leak:libdbus-1.so\n") > 0 && m_suppressions.flush())
                m_env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + m_suppressions.fileName());
        }

        m_wm.setProcessEnvironment(m_env);
        m_wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_wm.setStandardOutputFile(QProcess::nullDevice());
        m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_wm.waitForStarted(10000))
            return;
        // The window manager is in charge once it names its check window on the root.
        while (!run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains("window id") && !deadline.hasExpired())
            m_wm.waitForFinished(100);
        m_ready = runOk(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("on")})
                  && runOk(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("rate"), QStringLiteral("300"),
                                                    QStringLiteral("25")})
                  && !deadline.hasExpired();
    }
    ~XDesktop()
    {
        stopProcess(m_wm);
        stopProcess(m_xvfb);
    }
    XDesktop(const XDesktop &) = delete;
    XDesktop &operator=(const XDesktop &) = delete;

    bool isReady() const { return m_ready; }
    QByteArray display() const { return m_display; }
    // For a program that is to run on this desktop.
    QProcessEnvironment environment() const { return m_env; }

    // Runs a program against this display to its end; its output, a null array when it failed.
    QByteArray run(const QString &program, const QStringList &arguments) const
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(program, arguments);
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            stopProcess(p);
            return QByteArray();
        }
        const QByteArray out = p.readAllStandardOutput();
        return out.isNull() ? QByteArray("") : out;
    }
    bool runOk(const QString &program, const QStringList &arguments) const { return !run(program, arguments).isNull(); }
    bool xdotool(const QStringList &arguments) const { return runOk(QStringLiteral("xdotool"), arguments); }

    // The whole screen as the server shows it.
    QImage screenshot() const
    {
        return QImage::fromData(run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                              QStringLiteral("png:-")}));
    }

private:
    QProcess m_xvfb;
    QProcess m_wm;
    QByteArray m_display;
    QProcessEnvironment m_env;
    QTemporaryFile m_suppressions;
    bool m_ready = false;
};
