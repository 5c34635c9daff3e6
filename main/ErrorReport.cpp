#include "ErrorReport.h"

#include <QMessageBox>
#include <QMetaObject>
#include <exception>

QString errorReportText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void showErrorReport(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                    errorReportText(message), QMessageBox::Ok, QApplication::activeWindow());
    // Messages carry typed text, received text and names: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void postErrorReport(const QString &message)
{
    // Not from inside a half-delivered mouse or key event: once it is over.
    QMetaObject::invokeMethod(qApp, [message] { showErrorReport(message); }, Qt::QueuedConnection);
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
        postErrorReport(QString::fromUtf8(error.what()));
        return true;
    }
}
