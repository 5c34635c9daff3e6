#include "ErrorReport.h"

#include "serial/EComPort.h"
#include "StatusTexts.h"

#include <QMessageBox>
#include <QMetaObject>
#include <exception>

QString errorReportText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

QString errorReportHint(const std::exception &error)
{
    const auto *link = dynamic_cast<const EComPort *>(&error);
    if (!link)
        return {};
    QString hint = portErrorHint(link->kind());
    if (hint.isEmpty())
        return {};
    hint[0] = hint[0].toUpper();
    return hint + QLatin1Char('.');
}

void showErrorReport(const QString &message, const QString &hint)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                    errorReportText(message), QMessageBox::Ok, QApplication::activeWindow());
    // Messages carry typed text, received text and names: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    if (!hint.isEmpty()) {
        // The message stays as operators and support staff know it; what it means to a
        // newcomer, and what to do, goes below it (the panel's own words, no markup).
        box.setInformativeText(hint);
    }
    box.exec();
}

void postErrorReport(const QString &message, const QString &hint)
{
    // Not from inside a half-delivered mouse or key event: once it is over.
    QMetaObject::invokeMethod(qApp, [message, hint] { showErrorReport(message, hint); }, Qt::QueuedConnection);
}

void postErrorReport(const std::exception &error)
{
    postErrorReport(QString::fromUtf8(error.what()), errorReportHint(error));
}

TQuarvelApplication::TQuarvelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Quarvel_Control"));
    // The title of the window's taskbar entry and of every error report.
    setApplicationDisplayName(QStringLiteral("Quarvel-Control"));
    setDesktopFileName(QStringLiteral("quarvel-control"));
}

bool TQuarvelApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        postErrorReport(error);
        return true;
    }
}
