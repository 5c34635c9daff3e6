// The panel on real serial drivers: run inside the kernel stage's guest (tests/kernel/run), not
// by ctest. The guest's own kernel has an FTDI adapter (ftdi_sio, ttyUSB0), a 16550A (8250,
// ttyS1) and a CDC-ACM gadget (cdc_acm, ttyACM0), udev names them, and the device stand-in
// serves each far end. The panel's window runs in this process on the guest's desktop (Xvfb,
// openbox) as the user the case is about, on the machine's own /dev and /sys; the operator's
// part is played through XTest (xdotool): the port chosen in the Interface list, texts typed
// into Output and sent with the Send button. What only the machine can do (an unplug, a
// replug, the far end switched off) is asked of the host; what only root can do on the port,
// of the guest's root helper.

#include "ErrorBoxWatcher.h"
#include "fd/UniqueFd.h"
#include "main/lamps/TShape.h"
#include "main/Main.h"
#include "main/TComComboBox.h"
#include "main/TTimer.h"
#include "serial/LinkKeeper.h"
#include "serial/TComPort.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <memory>

namespace {

// The host's side of the guest (tests/kernel/boot-guest): one request a line, "ok" or
// "error WHY" back.
QString askHost(const QString &request)
{
    UniqueFd fd(::open("/dev/virtio-ports/quarvel.host", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return QStringLiteral("error no host channel");
    const QByteArray line = request.toUtf8() + '\n';
    if (::write(fd.get(), line.constData(), size_t(line.size())) != line.size())
        return QStringLiteral("error write");
    QByteArray answer;
    QDeadlineTimer deadline(30000);
    while (!answer.endsWith('\n') && !deadline.hasExpired()) {
        QCoreApplication::processEvents(); // the panel goes on meanwhile
        pollfd p{fd.get(), POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char c;
        if (::read(fd.get(), &c, 1) == 1)
            answer += c;
    }
    return QString::fromUtf8(answer).trimmed();
}

// The guest's root helper (tests/kernel/guest/root-helper): root's program on the port, run to
// its end.
bool askRoot(const QString &request)
{
    static int count = 0;
    const QString folder = QStringLiteral("/run/quarvel-root");
    const QString name = QStringLiteral("%1-%2").arg(::getpid()).arg(++count);
    QFile ask(folder + QStringLiteral("/") + name + QStringLiteral(".tmp"));
    if (!ask.open(QIODevice::WriteOnly) || ask.write(request.toUtf8() + '\n') < 0)
        return false;
    ask.close();
    if (!ask.rename(folder + QStringLiteral("/") + name + QStringLiteral(".ask")))
        return false;
    const QString done = folder + QStringLiteral("/") + name + QStringLiteral(".done");
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(done) && !deadline.hasExpired())
        QTest::qWait(20); // the panel goes on meanwhile; the helper says when it is done
    return QFile::exists(done);
}

// Where the window is on the screen: the middle of a control.
QPoint middle(QWidget *w)
{
    return w->mapToGlobal(w->rect().center());
}

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

void click(QWidget *w)
{
    const QPoint at = middle(w);
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}));
}

void type(const QString &text)
{
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("--"), text}));
}

void key(const QString &name)
{
    QVERIFY(xdotool({QStringLiteral("key"), name}));
}

// A whole record as the log holds it: the stand-in's 17 fields, each followed by ";".
const QRegularExpression WholeRecord(QStringLiteral(R"(^LOG;(?:[^;\r\n]*;){16}$)"));

// The log's lines that are not whole records.
QStringList brokenLines(const QByteArray &log)
{
    QStringList out;
    for (const QByteArray &line : log.split('\n')) {
        const QString text = QString::fromLatin1(line).remove(QLatin1Char('\r'));
        if (!text.isEmpty() && !WholeRecord.match(text).hasMatch())
            out << text;
    }
    return out;
}

// The panel's window as the operator has it on the guest's desktop.
struct Panel
{
    std::unique_ptr<TQuarvel> form = std::make_unique<TQuarvel>();
    QStringList events;
    QString logPath = QDir(qEnvironmentVariable("QUARVEL_OUT", QDir::tempPath()))
                          .filePath(QStringLiteral("log-%1.csv").arg(QTest::currentTestFunction()));

    Panel()
    {
        form->linkKeeper->eventSink = [this](const QString &line) {
            events << line;
            std::fprintf(stderr, "%s\n", qPrintable(line));
        };
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("window not exposed");
        QFile::remove(logPath);
    }
    ~Panel() { form.reset(); }

    QString status() const { return form->lblLinkState->text(); }
    QString received() const { return form->mmInput->toPlainText(); }
    QByteArray log() const
    {
        QFile f(logPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Opens the Interface list, types the port's name, takes it with Enter.
    void choosePort(const QString &name)
    {
        click(form->ActComPort1);
        type(name);
        key(QStringLiteral("Return"));
        QTRY_COMPARE(form->ActComPort1->Text(), name);
    }
    // Types into Output, over what was there, and presses Send.
    void send(const QString &text)
    {
        click(form->edtOutput);
        key(QStringLiteral("ctrl+a"));
        if (!text.isEmpty())
            type(text);
        else
            key(QStringLiteral("BackSpace"));
        QTRY_COMPARE(form->edtOutput->text(), text);
        click(form->btnSend);
    }
    // Save Logdata ticked on a file of the case's: what choosing the file in the dialog and
    // ticking the box leave behind (the dialog itself is the desktop suite's).
    void saveLog()
    {
        form->svLogdata.FileName = logPath;
        form->edtLogfilename->setText(logPath);
        if (!form->chkbxSaveLog->isChecked())
            click(form->chkbxSaveLog);
        QTRY_VERIFY(form->chkbxSaveLog->isChecked());
    }
    // Get Logdata ticked, every `seconds`.
    void pollEvery(const QString &seconds)
    {
        click(form->edtLogCyle);
        key(QStringLiteral("ctrl+a"));
        type(seconds);
        key(QStringLiteral("Tab"));
        QTRY_COMPARE(form->tmrLogData->Interval(), seconds.toInt() * 1000);
        if (!form->chkbxLogdata->isChecked())
            click(form->chkbxLogdata);
        QTRY_VERIFY(form->chkbxLogdata->isChecked());
    }
    // The first send opens the link, as the operator's does; polling alone does not.
    void openLink()
    {
        send(QStringLiteral("GetLog"));
        QTRY_VERIFY_WITH_TIMEOUT(form->ComPort1->Connected(), 10000);
    }
    // The operator's usual night: the port chosen, Save Logdata on, the link opened by a send,
    // Get Logdata every second; returns once records are being logged.
    void pollAndLog(const QString &port)
    {
        choosePort(port);
        saveLog();
        openLink();
        pollEvery(QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(log().count("LOG;") >= 2, 15000);
    }
    // `more` records are logged from now on, and the log has whole lines only.
    void logGoesOn(int more)
    {
        const qsizetype before = log().count("LOG;");
        QTRY_VERIFY_WITH_TIMEOUT(log().count("LOG;") >= before + more, 15000);
        const QStringList broken = brokenLines(log());
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    }
    int records() const { return int(received().count(QStringLiteral("LOG;"))); }
};

} // namespace

class KernelCases : public QObject
{
    Q_OBJECT

private slots:
    void interfaceList();
    void recordsBothWays_data();
    void recordsBothWays();
    void rootProgramOnThePort();
    void unplugAndReplug();
    void returnUnderAnotherNumber();
    void anotherAdapter();
    void farEndPowerCycled();
    void notInDialout();
};

// The list offers the three real ports and none of the empty ttyS placeholders (the guest's
// 8250 driver makes four; ttyS0 is its console, ttyS2 and ttyS3 have nothing behind them).
void KernelCases::interfaceList()
{
    Panel p;
    click(p.form->ActComPort1); // the list looks for ports again as it opens
    key(QStringLiteral("Escape"));
    QStringList items;
    for (int i = 0; i < p.form->ActComPort1->count(); ++i)
        items << p.form->ActComPort1->itemText(i);
    qInfo("Interface list: %s", qPrintable(items.join(QStringLiteral(", "))));
    for (const QString &name : {QStringLiteral("ttyUSB0"), QStringLiteral("ttyACM0"), QStringLiteral("ttyS1")}) {
        const int i = p.form->ActComPort1->findText(name);
        QVERIFY2(i >= 0, qPrintable(name));
        const QString tip = p.form->ActComPort1->itemData(i, Qt::ToolTipRole).toString();
        qInfo("%s: %s", qPrintable(name), qPrintable(tip));
        // A UART on the mainboard has nothing in sysfs that names it; a USB device has its
        // product's name.
        if (name != QLatin1String("ttyS1"))
            QVERIFY2(tip.startsWith(name + QStringLiteral(" \u2014 ")) && tip.size() > name.size() + 3,
                     qPrintable(name + QStringLiteral(": tooltip ") + tip));
    }
    QVERIFY(!items.contains(QStringLiteral("ttyS2")));
    QVERIFY(!items.contains(QStringLiteral("ttyS3")));
}

void KernelCases::recordsBothWays_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("FTDI adapter (ftdi_sio)") << QStringLiteral("ttyUSB0");
    QTest::newRow("16550A UART (8250)") << QStringLiteral("ttyS1");
    QTest::newRow("CDC-ACM device (cdc_acm)") << QStringLiteral("ttyACM0");
}

// Commands typed and sent reach the device, its answers the receive area, the lamps and the log.
void KernelCases::recordsBothWays()
{
    QFETCH(QString, port);
    Panel p;
    ErrorBoxWatcher boxes;
    p.choosePort(port);
    p.saveLog();
    const auto lamps = [&p] {
        return p.form->led1->brushColor().name() + p.form->led2->brushColor().name() + p.form->led3->brushColor().name()
               + p.form->led4->brushColor().name();
    };
    const QString unlit = lamps();
    p.send(QStringLiteral("GetLog"));
    QTRY_VERIFY_WITH_TIMEOUT(p.form->ComPort1->Connected(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(p.records() == 1, 10000);
    QTRY_VERIFY2(lamps() != unlit, qPrintable(QStringLiteral("lamps %1 as before the record").arg(unlit)));
    qInfo("lamps %s, after the record %s", qPrintable(unlit), qPrintable(lamps()));
    p.send(QStringLiteral("GetLog"));
    QTRY_VERIFY_WITH_TIMEOUT(p.records() == 2, 10000);
    QTRY_COMPARE(p.log().count("LOG;"), 2);
    QVERIFY2(brokenLines(p.log()).isEmpty(), qPrintable(brokenLines(p.log()).join(QLatin1Char('\n'))));
    QVERIFY2(p.status().startsWith(port + QStringLiteral(" · 9600 8N1 · open")), qPrintable(p.status()));
    QCOMPARE(boxes.texts(), QStringList());
}

// A root program opens the port the panel holds (TIOCEXCL keeps out everyone but root), writes
// AT\r, reads for 3 s and closes, as a modem prober does: what it reads is lost to the panel, but
// the panel reports no drop, nothing waits, and the records after it are logged.
void KernelCases::rootProgramOnThePort()
{
    Panel p;
    p.pollAndLog(QStringLiteral("ttyUSB0"));
    QVERIFY(askRoot(QStringLiteral("probe /dev/ttyUSB0")));
    QCOMPARE(p.form->linkKeeper->drops(), 0); // what it took was no hang-up
    QVERIFY(p.form->ComPort1->Connected());
    p.logGoesOn(3);
}

// The adapter pulled out with Get Logdata at 1 s and Save Logdata on, and plugged in again: the
// panel takes it back by itself, and the log holds whole lines only.
void KernelCases::unplugAndReplug()
{
    Panel p;
    ErrorBoxWatcher boxes;
    p.pollAndLog(QStringLiteral("ttyUSB0"));
    QCOMPARE(askHost(QStringLiteral("unplug ftdi")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(p.form->linkKeeper->isWaiting(), 10000);
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^ttyUSB0 · closed · waiting since \d\d:\d\d:\d\d · )")).match(p.status()).hasMatch(),
             qPrintable(p.status()));
    QCOMPARE(askHost(QStringLiteral("plug ftdi QS1-0042")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(p.form->ComPort1->Connected(), 20000);
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^ttyUSB0 · 9600 8N1 · open · back at \d\d:\d\d:\d\d after \d+ s)")).match(p.status()).hasMatch(),
             qPrintable(p.status()));
    p.logGoesOn(3);
    QCOMPARE(boxes.texts(), QStringList());
}

// Plugged in again while another program still holds the old node, the adapter comes back as
// ttyUSB1: the panel follows its by-id name there.
void KernelCases::returnUnderAnotherNumber()
{
    Panel p;
    p.pollAndLog(QStringLiteral("ttyUSB0"));
    QVERIFY(askRoot(QStringLiteral("hold /dev/ttyUSB0")));
    QCOMPARE(askHost(QStringLiteral("unplug ftdi")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(p.form->linkKeeper->isWaiting(), 10000);
    QCOMPARE(askHost(QStringLiteral("plug ftdi QS1-0042")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(p.form->ComPort1->Connected(), 20000);
    QVERIFY(askRoot(QStringLiteral("release")));
    QCOMPARE(p.form->ComPort1->Port(), QStringLiteral("ttyUSB1"));
    QCOMPARE(p.form->ActComPort1->Text(), QStringLiteral("ttyUSB1"));
    QVERIFY2(p.events.constLast().contains(QStringLiteral("the adapter of ttyUSB0 under a new name")), qPrintable(p.events.join('\n')));
    p.logGoesOn(2);
    // Back to the adapter's first name for the cases after this one.
    p.form.reset();
    QCOMPARE(askHost(QStringLiteral("unplug ftdi")), QStringLiteral("ok"));
    QCOMPARE(askHost(QStringLiteral("plug ftdi QS1-0042")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QStringLiteral("/dev/ttyUSB0")), 20000);
}

// Another adapter (another serial number) under the same name is named, not opened.
void KernelCases::anotherAdapter()
{
    Panel p;
    p.choosePort(QStringLiteral("ttyUSB0"));
    p.send(QStringLiteral("GetLog"));
    QTRY_VERIFY_WITH_TIMEOUT(p.records() == 1, 10000);
    QCOMPARE(askHost(QStringLiteral("unplug ftdi")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(p.form->linkKeeper->isWaiting(), 10000);
    QCOMPARE(askHost(QStringLiteral("plug ftdi QS9-0001")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(p.status().contains(QStringLiteral("ttyUSB0 is now another device")), 20000);
    qInfo("%s", qPrintable(p.status()));
    QVERIFY(!p.form->ComPort1->Connected());
    const int attempts = p.form->linkKeeper->attempts();
    QTRY_VERIFY_WITH_TIMEOUT(p.form->linkKeeper->attempts() > attempts, 10000);
    QVERIFY(!p.form->ComPort1->Connected());
    // The shaker's own adapter back: taken back.
    QCOMPARE(askHost(QStringLiteral("unplug ftdi")), QStringLiteral("ok"));
    QCOMPARE(askHost(QStringLiteral("plug ftdi QS1-0042")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(p.form->ComPort1->Connected(), 20000);
}

// The far end switched off and on again: to the driver an unplug and a replug.
void KernelCases::farEndPowerCycled()
{
    Panel p;
    p.pollAndLog(QStringLiteral("ttyUSB0"));
    QCOMPARE(askHost(QStringLiteral("farend ftdi off")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(p.form->linkKeeper->isWaiting(), 10000);
    QCOMPARE(askHost(QStringLiteral("farend ftdi on")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(p.form->ComPort1->Connected(), 20000);
    p.logGoesOn(2);
}

// Run by a user outside dialout, on udev's real permissions: the message says why and how out.
void KernelCases::notInDialout()
{
    Panel p;
    ErrorBoxWatcher boxes;
    p.choosePort(QStringLiteral("ttyUSB0"));
    p.send(QStringLiteral("GetLog"));
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.reports.isEmpty() || p.status().contains(QStringLiteral("dialout")), 10000);
    const QString all = boxes.texts().join('\n') + QLatin1Char('\n') + (boxes.reports.isEmpty() ? QString() : boxes.reports.first().informativeText)
                        + QLatin1Char('\n') + p.status();
    qInfo("%s", qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("Unable to open com port (Error: 13)")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("join the dialout group")), qPrintable(all));
    QVERIFY(!p.form->ComPort1->Connected());
}

QTEST_MAIN(KernelCases)
#include "kernel_cases.moc"
