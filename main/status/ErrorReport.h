#pragma once

#include <QApplication>
#include <QString>
#include <exception>

// The text the error report shows: the message, with "." appended when its last character's
// code is above that of "." (so "...)" and "..." stay as they are).
QString errorReportText(const QString &message);

// What the box says below the message of a link error: what the failure means and the way out
// ("No permission: join the dialout group."); empty for other errors and for link errors whose
// message says all there is.
QString errorReportHint(const std::exception &error);

// Shows the error report: a modal box titled with the application title, error icon, OK; the
// hint, when there is one, below the message.
void showErrorReport(const QString &message, const QString &hint = QString());

// Queues the error report, so it opens once the failing handler has fully ended.
void postErrorReport(const QString &message, const QString &hint = QString());
// The same for an error caught: its message, and its hint.
void postErrorReport(const std::exception &error);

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
        postErrorReport(error);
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
