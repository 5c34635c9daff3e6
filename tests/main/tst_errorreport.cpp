// The error report's text: the message as the operator reads it in the box.

#include "main/status/ErrorReport.h"
#include "serial/EComPort.h"

#include <QTest>

class TestErrorReport : public QObject
{
    Q_OBJECT

private slots:
    void errorReportText_data();
    void errorReportText();
    void errorReportHint_data();
    void errorReportHint();
};

void TestErrorReport::errorReportText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a full stop") << "x" << "x.";
    QTest::newRow("closing parenthesis stays") << "x)" << "x)";
    QTest::newRow("full stop not doubled") << "x." << "x.";
    // The rows follow character codes. The full stop is 0x2E, so a closing parenthesis (0x29)
    // stays as it is, while a slash (0x2F) gets a stop just as a letter does.
    QTest::newRow("slash is above full stop") << "x/" << "x/.";
    QTest::newRow("empty stays empty") << "" << "";
    QTest::newRow("conversion error") << "'abc' ist kein gültiger Integerwert"
                                      << "'abc' ist kein gültiger Integerwert.";
}

void TestErrorReport::errorReportText()
{
    QFETCH(QString, message);
    // The leading :: picks the free function, since the test slot of the same name hides it here.
    QTEST(::errorReportText(message), "shown");
}

void TestErrorReport::errorReportHint_data()
{
    // The kind travels as an int so that -1 can stand for an error that did not come from the
    // port.
    QTest::addColumn<int>("kind"); // -1: not a link error
    QTest::addColumn<QString>("hint");
    QTest::newRow("no such port") << int(PortErrorKind::NoSuchPort) << "No such port: pick one in the Interface list.";
    QTest::newRow("no permission") << int(PortErrorKind::NoPermission) << "No permission: join the dialout group.";
    QTest::newRow("busy") << int(PortErrorKind::Busy) << "Another program holds the port: close the other program.";
    QTest::newRow("not a serial device") << int(PortErrorKind::NotSerialDevice)
                                         << "Not a serial device: pick one in the Interface list.";
    QTest::newRow("a link error that says all") << int(PortErrorKind::Other) << "";
    QTest::newRow("a dropped line") << int(PortErrorKind::LineDropped) << "";
    QTest::newRow("a conversion error") << -1 << "";
}

void TestErrorReport::errorReportHint()
{
    QFETCH(int, kind);
    if (kind < 0) {
        // A plain runtime_error carries no kind, so the hint has to be empty. The return keeps -1
        // from being cast to a PortErrorKind below.
        QTEST(::errorReportHint(std::runtime_error("'abc' ist kein gültiger Integerwert")), "hint");
        return;
    }
    // The code 13 and the message are the same for every kind, so differing hints can only come
    // from the kind itself.
    QTEST(::errorReportHint(EComPort(PortErrorKind(kind), 13, QStringLiteral("Unable to open com port"))), "hint");
}

QTEST_GUILESS_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
