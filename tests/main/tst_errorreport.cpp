// The error report's text: the message as the operator reads it in the box.

#include "ErrorReport.h"

#include <QTest>

class TestErrorReport : public QObject
{
    Q_OBJECT

private slots:
    void errorReportText_data();
    void errorReportText();
};

void TestErrorReport::errorReportText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a full stop") << "x" << "x.";
    QTest::newRow("closing parenthesis stays") << "x)" << "x)";
    QTest::newRow("full stop not doubled") << "x." << "x.";
    QTest::newRow("slash is above full stop") << "x/" << "x/.";
    QTest::newRow("empty stays empty") << "" << "";
    QTest::newRow("conversion error") << "'abc' ist kein gültiger Integerwert"
                                      << "'abc' ist kein gültiger Integerwert.";
}

void TestErrorReport::errorReportText()
{
    QFETCH(QString, message);
    QTEST(::errorReportText(message), "shown");
}

QTEST_GUILESS_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
