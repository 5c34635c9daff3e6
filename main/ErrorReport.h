#pragma once

#include <QApplication>
#include <QString>
#include <exception>

// The text the error report shows: the message, with "." appended when its last character's
// code is above that of "." (so "...)" and "..." stay as they are).
QString errorReportText(const QString &message);

// Shows the error report: a modal box titled with the application title, error icon, OK.
void showErrorReport(const QString &message);

// Queues the error report, so it opens once the failing handler has fully ended.
void postErrorReport(const QString &message);

// Runs an event handler: an error that escapes it ends the handler and is reported. Errors
// must not unwind through Qt's own frames (signal emission, event delivery), which are not
// written for it and would leak what they hold; so every handler entry point is wrapped here,
// and handlers themselves need no try/catch.
template <typename Handler>
void runGuarded(Handler &&handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        postErrorReport(QString::fromUtf8(error.what()));
    }
}

// A handler without arguments, wrapped for connecting to a signal.
template <typename Handler>
auto guarded(Handler handler)
{
    return [handler] { runGuarded(handler); };
}

// The application object. Every event passes through notify(), which catches any error that
// got past runGuarded() as a last resort: the operator is told and the program carries on.
class TQuarvelApplication : public QApplication
{
    Q_OBJECT

public:
    TQuarvelApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
