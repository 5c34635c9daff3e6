#pragma once

#include <QApplication>
#include <QString>

// The text the error report shows: the message, with "." appended when its last character's
// code is above that of "." (so "...)" and "..." stay as they are).
QString errorReportText(const QString &message);

// Shows the error report: a modal box titled with the application title, error icon, OK.
void showErrorReport(const QString &message);

// The application object. Every event passes through notify(), so this is the one place where
// an error that escapes a handler is caught: the handler ends, the operator is told, and the
// program carries on with nothing rolled back. No handler needs its own try/catch.
class TQuarvelApplication : public QApplication
{
    Q_OBJECT

public:
    TQuarvelApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
