// "About Quarvel-Control" in the window menu, answered with Windows' own message box, whose
// texts other programs (and the installer check) can read.

#include "WindowMenu.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <memory>

#include <windows.h>

namespace {

// A command of the program's own: below the system's (0xF000 on), with the low four bits clear,
// which Windows keeps for itself in WM_SYSCOMMAND. The installer check chooses it by this number.
constexpr UINT AboutCommand = 0x0510;

QString aboutText()
{
    return QStringLiteral("Quarvel-Control %1\n"
                          "Copyright \u00A9 2026 Quarvel. All rights reserved.\n"
                          "\n"
                          "Built with Qt %2. Qt and the other libraries that come with the panel, and their "
                          "licences, are listed in THIRD-PARTY-NOTICES.txt in the program's folder.")
        .arg(QStringLiteral(QUARVEL_VERSION), QStringLiteral(QT_VERSION_STR));
}

class AboutCommandFilter : public QAbstractNativeEventFilter
{
public:
    explicit AboutCommandFilter(HWND window) : m_window(window) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override
    {
        const auto *msg = static_cast<const MSG *>(message);
        if (eventType != "windows_generic_MSG" || msg->hwnd != m_window || msg->message != WM_SYSCOMMAND
            || (msg->wParam & 0xFFF0) != AboutCommand)
            return false;
        const std::wstring text = aboutText().toStdWString();
        ::MessageBoxW(m_window, text.c_str(), L"About Quarvel-Control", MB_OK | MB_ICONINFORMATION);
        if (result) // not every path that hands Qt a message has a result to fill in
            *result = 0;
        return true;
    }

private:
    HWND m_window;
};

} // namespace

void addAboutToWindowMenu(QWidget &window)
{
    const auto hwnd = reinterpret_cast<HWND>(window.winId());
    HMENU menu = ::GetSystemMenu(hwnd, FALSE);
    if (!menu)
        return;
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, AboutCommand, L"About Quarvel-Control");
    // One window per run: the filter stays as long as the application does.
    static std::unique_ptr<AboutCommandFilter> filter;
    if (filter)
        QCoreApplication::instance()->removeNativeEventFilter(filter.get());
    filter = std::make_unique<AboutCommandFilter>(hwnd);
    QCoreApplication::instance()->installNativeEventFilter(filter.get());
}
