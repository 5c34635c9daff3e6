// The built simulator as its users meet it: a separate process, a link to open, a line to talk on.

#include "device/LineSettings_unix.h"
#include "fd/SymLink_unix.h"
#include "fd/UniqueFd.h"
#include "PtyPair.h"

#include <QtTest>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int Patience = 10000; // ms; generous, a loaded machine must not fail a test

// "LOG;" and at least 15 more fields, each closed by ";", make 16 or more. The pattern has no
// anchors of its own; those who match a whole text add them.
const QString StatusRecord = QStringLiteral(R"(LOG;([^;\r\n]*;){15,}\r\n)");

// The panel's end of the line: an opened port, or the master of a test's own pseudo-terminal.
class Client
{
public:
    // Null if the path cannot be opened. O_NONBLOCK lets fill() keep its deadline instead of
    // hanging in read, O_NOCTTY keeps the line from becoming the test's controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of processes started later.
    static std::unique_ptr<Client> open(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        setShakerLine(fd, 1);
        return std::unique_ptr<Client>(new Client(fd, true));
    }
    // The descriptor stays the caller's: it is not closed with the client and has to outlive it.
    static std::unique_ptr<Client> borrow(int fd) { return std::unique_ptr<Client>(new Client(fd, false)); }

    // A short write counts as a failure; the rest is not sent again.
    bool write(const QByteArray &bytes) { return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size(); }

    // Texts as they arrive, each with its LF, until count have come, the deadline passes or the
    // line hangs up.
    QList<QByteArray> readTexts(qsizetype count)
    {
        QList<QByteArray> texts;
        const QDeadlineTimer deadline(Patience);
        while (texts.size() < count) {
            // The buffer is searched before the line is read, because one read may bring several
            // texts. With "A\r\nB" buffered, "A\r\n" is handed out and "B" waits for its LF, in a
            // later call if need be.
            const qsizetype lf = m_buffer.indexOf('\n');
            if (lf >= 0) {
                texts.append(m_buffer.left(lf + 1));
                m_buffer.remove(0, lf + 1);
            } else if (!fill(deadline)) {
                break;
            }
        }
        return texts;
    }

    // Reads on until the first text matching pattern; all texts read are kept in seen.
    bool awaitText(const QString &pattern, QList<QByteArray> &seen)
    {
        // Anchored, so the pattern has to cover the whole text with its line ending, not just a
        // part of it.
        const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
        for (;;) {
            // Taking one text at a time leaves those after the match for the next call. The
            // deadline starts anew for each text.
            const QList<QByteArray> texts = readTexts(1);
            if (texts.isEmpty())
                return false;
            seen += texts;
            if (re.match(QString::fromLatin1(texts.front())).hasMatch())
                return true;
        }
    }

    // True once the far end has closed the line.
    bool awaitHangup()
    {
        const QDeadlineTimer deadline(Patience);
        // What still arrives is thrown away, since only the end matters. fill() returns false for
        // the deadline as well, so the flag has to tell the two apart.
        while (fill(deadline))
            m_buffer.clear();
        return m_hungUp;
    }

private:
    Client(int fd, bool owned) : m_fd(fd), m_own(owned ? fd : -1) {}

    // False at the deadline or the hang-up.
    bool fill(const QDeadlineTimer &deadline)
    {
        while (!deadline.hasExpired()) {
            // The result of poll is not looked at: the read below finds out whether there is data,
            // nothing yet or a hang-up. The clamp keeps the timeout from going negative, which
            // poll would take as no limit.
            pollfd p{m_fd, POLLIN, 0};
            ::poll(&p, 1, int(std::clamp<qint64>(deadline.remainingTime(), 0, Patience)));
            char buffer[4096];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                m_buffer.append(buffer, n);
                return true;
            }
            // End of file and real errors both count as the hang-up: on Linux, reading a
            // pseudo-terminal whose other end is gone may give either 0 or EIO. EAGAIN and EINTR
            // only mean another round. errno is looked at only when n is negative, as it says
            // nothing otherwise.
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                m_hungUp = true;
                return false;
            }
        }
        return false;
    }

    int m_fd;
    UniqueFd m_own; // empty for a borrowed descriptor
    bool m_hungUp = false;
    // Bytes received but not yet handed out as texts; may end in the middle of one.
    QByteArray m_buffer;
};

// The simulator process; killed outright if a test leaves it running.
class Sim
{
public:
    // Returns before the simulator is ready. A test has to wait for "serving on" or for the link
    // before it opens anything.
    explicit Sim(const QStringList &arguments)
    {
        m_process.setProgram(QStringLiteral(SHAKER_SIM_PATH));
        m_process.setArguments(arguments);
        m_process.start();
    }
    ~Sim()
    {
        if (m_process.state() != QProcess::NotRunning) {
            // On Unix this is SIGKILL, which the simulator cannot catch, so its link may stay
            // behind; the case's temporary folder takes it along.
            m_process.kill();
            m_process.waitForFinished(Patience);
        }
    }

    QProcess &process() { return m_process; }
    // Needs a running process: processId() is 0 without one, and kill takes pid 0 to mean the
    // caller's own process group.
    void signal(int signo) { ::kill(pid_t(m_process.processId()), signo); }
    // The exit has to be a normal one with the given code; a crash fails whatever its code. The
    // reason goes to the test log, as the caller only learns true or false.
    bool awaitExit(int expectedCode)
    {
        if (!m_process.waitForFinished(Patience)) {
            qWarning("simulator still running");
            return false;
        }
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != expectedCode) {
            qWarning() << "simulator ended with" << m_process.exitStatus() << m_process.exitCode()
                       << m_process.readAllStandardError();
            return false;
        }
        return true;
    }
    // What it said on stderr so far, kept across calls.
    QByteArray said()
    {
        // Reading empties the process's own buffer, so the text is gathered here. Searches and
        // counts thus cover the whole run, not just what came since the last call.
        m_said += m_process.readAllStandardError();
        return m_said;
    }

private:
    QProcess m_process;
    QByteArray m_said;
};

// The highest record number (field 16) among the records in text.
int highestSequence(const QByteArray &text)
{
    // "LOG;" is field 1 and the 14 skipped ones are fields 2 to 15, so the capture is field 16.
    // Without anchors it also finds records inside log lines such as "dropped: LOG;...". Text
    // without a record gives 0.
    static const QRegularExpression record(QStringLiteral(R"(LOG;(?:[^;\r\n]*;){14}(\d+);)"));
    int highest = 0;
    for (const QRegularExpressionMatch &m : record.globalMatch(QString::fromLatin1(text)))
        highest = std::max(highest, m.captured(1).toInt());
    return highest;
}

// Looks at the link itself, so one whose target is gone still counts as present.
bool linkPresent(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

} // namespace

class TestShakerSim : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void serves_data();
    void serves();
    void lateClientGetsFreshRecords_data();
    void lateClientGetsFreshRecords();
    void endsAndRemovesLink_data();
    void endsAndRemovesLink();
    void existingLinkPath_data();
    void existingLinkPath();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString linkPath() const { return m_dir->filePath(QStringLiteral("ttyQS0")); }
};

// A folder of its own for every case: what one leaves behind cannot decide the next.
void TestShakerSim::init()
{
    // Replacing the pointer deletes the previous case's folder with everything in it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestShakerSim::serves_data()
{
    QTest::addColumn<bool>("onPort"); // an existing device rather than a published link
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("send");
    QTest::addColumn<QString>("answer"); // pattern of the whole text
    QTest::addColumn<int>("notBeforeMs"); // the answer cannot be complete any sooner

    QTest::newRow("link: GetLog gets a status record")
        << false << QStringList() << QByteArray("GetLog\r\n") << StatusRecord << 0;
    QTest::newRow("link: unknown command gets an error line")
        << false << QStringList() << QByteArray("FOO\r\n") << QStringLiteral("ERR unknown command: FOO\r\n") << 0;
    // A record is over 50 bytes: at least 17 pauses between its 3-byte pieces.
    QTest::newRow("link: delayed answer in 3-byte pieces arrives whole")
        << false << QStringList{"--delay", "100", "--chunk", "3", "--chunk-pause", "10"} << QByteArray("GetLog\r\n")
        << StatusRecord << 100 + 17 * 10;
    QTest::newRow("link: records come unasked with --every")
        << false << QStringList{"--every", "0.1"} << QByteArray() << StatusRecord << 0;
    QTest::newRow("port: GetLog gets a status record")
        << true << QStringList() << QByteArray("GetLog\r\n") << StatusRecord << 0;
}

void TestShakerSim::serves()
{
    QFETCH(bool, onPort);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, send);
    QFETCH(QString, answer);
    QFETCH(int, notBeforeMs);

    // Made before the simulator and the clients, so it is destroyed after them, and the borrowed
    // master stays open as long as it is used.
    PtyPair pair;
    if (onPort) {
        QVERIFY(pair.isValid());
        options << QStringLiteral("--port") << pair.slavePath();
    } else {
        options << QStringLiteral("--link") << linkPath();
    }
    Sim sim(options);
    // The macro runs the event loop while it waits, which lets the process's output come in.
    // Opening the link any earlier could find nothing there.
    QTRY_VERIFY_WITH_TIMEOUT(sim.said().contains("serving on"), Patience);

    // Clients come and go on a link; each is served.
    for (int visit = 0; visit < (onPort ? 1 : 2); ++visit) {
        const std::unique_ptr<Client> client = onPort ? Client::borrow(pair.master()) : Client::open(linkPath());
        QVERIFY(client);
        QElapsedTimer sent;
        // Started before the write, so the time measured covers the whole answer. For the delayed
        // row it must reach 100 + 17 * 10 = 270 ms; there is no upper bound but the patience.
        sent.start();
        QVERIFY(client->write(send));
        QList<QByteArray> seen;
        QVERIFY2(client->awaitText(answer, seen), qPrintable(QStringLiteral("visit %1 got: %2")
                                                                 .arg(visit)
                                                                 .arg(QString::fromLatin1(seen.join("|")))));
        QVERIFY2(sent.elapsed() >= notBeforeMs, qPrintable(QString::number(sent.elapsed())));
    }

    sim.signal(SIGTERM);
    QVERIFY(sim.awaitExit(0));
}

void TestShakerSim::lateClientGetsFreshRecords_data()
{
    QTest::addColumn<bool>("earlierClient"); // one that opened, read a little and closed

    QTest::newRow("first client of all") << false;
    QTest::newRow("client after one that left records unread") << true;
}

void TestShakerSim::lateClientGetsFreshRecords()
{
    QFETCH(bool, earlierClient);

    // A record falls due every 50 ms, and --verbose makes the simulator log those it sends and
    // those it drops, which the steps below count.
    Sim sim({QStringLiteral("--every"), QStringLiteral("0.05"), QStringLiteral("--verbose"), QStringLiteral("--link"),
             linkPath()});
    QTRY_VERIFY_WITH_TIMEOUT(sim.said().contains("serving on"), Patience);
    if (earlierClient) {
        {
            const std::unique_ptr<Client> early = Client::open(linkPath());
            QVERIFY(early);
            QCOMPARE(early->readTexts(1).size(), 1);
            // The client has asked for one text only; once five are logged as sent, others are
            // left unread when it closes.
            QTRY_VERIFY_WITH_TIMEOUT(sim.said().count("-> LOG;") >= 5, Patience);
        } // closed with records unread
        // Wait until the simulator has noticed the close; the drops counted next are meant to
        // happen with nobody there.
        QTRY_VERIFY_WITH_TIMEOUT(sim.said().contains("clients with the port open: 0"), Patience);
    }
    // Records fall due with nobody there; none of them, nor any left unread, may reach the next.
    const qsizetype droppedBefore = sim.said().count("dropped: LOG;");
    QTRY_VERIFY_WITH_TIMEOUT(sim.said().count("dropped: LOG;") > droppedBefore, Patience);
    // Every record logged so far is old. If the highest is 40, the next client has to start at 41
    // or above; a 40 or less would be a leftover.
    const int lastOld = highestSequence(sim.said());

    const std::unique_ptr<Client> client = Client::open(linkPath());
    QVERIFY(client);
    const QList<QByteArray> texts = client->readTexts(1);
    QCOMPARE(texts.size(), 1);
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(StatusRecord))
                 .match(QString::fromLatin1(texts.front()))
                 .hasMatch(),
             texts.front().constData());
    QVERIFY2(highestSequence(texts.front()) > lastOld, texts.front().constData());
}

void TestShakerSim::endsAndRemovesLink_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("send");
    QTest::addColumn<int>("records");     // status records to read before the end
    // Signal numbers start at 1, so 0 is free to mean that none is sent.
    QTest::addColumn<int>("stopSignal");  // 0: the simulator ends by itself
    QTest::addColumn<bool>("clientSeesHangup");

    QTest::newRow("SIGTERM") << QStringList() << QByteArray() << 0 << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << QStringList() << QByteArray() << 0 << int(SIGINT) << false;
    QTest::newRow("SIGHUP") << QStringList() << QByteArray() << 0 << int(SIGHUP) << false;
    QTest::newRow("--hangup-after") << QStringList{"--hangup-after", "0.3"} << QByteArray() << 0 << 0 << true;
    // 301 is one record more than the flood's 300. All are read before the hang-up is awaited, as
    // awaitHangup() would throw them away.
    QTest::newRow("--flood read to the end, then --exit-after-flood")
        << QStringList{"--flood", "300", "--exit-after-flood"} << QByteArray("GetLog\r\n") << 301 << 0 << true;
}

void TestShakerSim::endsAndRemovesLink()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, send);
    QFETCH(int, records);
    QFETCH(int, stopSignal);
    QFETCH(bool, clientSeesHangup);

    Sim sim(options << QStringLiteral("--link") << linkPath());
    QTRY_VERIFY_WITH_TIMEOUT(linkPresent(linkPath()), Patience);
    const std::unique_ptr<Client> client = Client::open(linkPath());
    QVERIFY(client);
    QVERIFY(client->write(send));

    // With 0 records expected this returns at once, without waiting for the line.
    const QList<QByteArray> texts = client->readTexts(records);
    QVERIFY2(texts.size() == records, qPrintable(QString::number(texts.size()) + QLatin1Char(' ') + sim.said()));
    const QRegularExpression record(QRegularExpression::anchoredPattern(StatusRecord));
    for (const QByteArray &text : texts)
        QVERIFY2(record.match(QString::fromLatin1(text)).hasMatch(), text.constData());

    if (stopSignal)
        sim.signal(stopSignal);
    // The client is still open here, so the hang-up it sees comes from the simulator's side.
    if (clientSeesHangup)
        QVERIFY(client->awaitHangup());
    QVERIFY(sim.awaitExit(0));
    // Checked only after the exit, since the link may be there until the process ends.
    QVERIFY(!linkPresent(linkPath()));
}

void TestShakerSim::existingLinkPath_data()
{
    // Empty stands for a regular file, "pty" and "link to pty" for targets made at run time;
    // anything else is used as the link's target as it stands.
    QTest::addColumn<QString>("occupant");
    QTest::addColumn<bool>("taken"); // replaced by the simulator's link, else left as it was

    QTest::newRow("stale link to a pseudo-terminal is replaced") << QStringLiteral("/dev/pts/999999") << true;
    QTest::newRow("regular file is left alone") << QString() << false;
    QTest::newRow("link to something else is left alone") << QStringLiteral("/dev/null") << false;
    // Judged by where the link leads, not by how its text begins.
    QTest::newRow("link through /dev/pts/.. to a device is left alone") << QStringLiteral("/dev/pts/../null") << false;
    QTest::newRow("link through /dev/pts/.. to a missing port is left alone")
        << QStringLiteral("/dev/pts/../ttyQS_absent") << false;
    QTest::newRow("link to a live pseudo-terminal is replaced") << QStringLiteral("pty") << true;
    QTest::newRow("link to a link to a pseudo-terminal is replaced") << QStringLiteral("link to pty") << true;
}

void TestShakerSim::existingLinkPath()
{
    QFETCH(QString, occupant);
    QFETCH(bool, taken);

    // Kept until the end of the case, so the terminal is live while the simulator judges the link
    // to it.
    PtyPair pty;
    if (occupant == QLatin1String("pty") || occupant == QLatin1String("link to pty")) {
        QVERIFY(pty.isValid());
        QString target = pty.slavePath();
        if (occupant == QLatin1String("link to pty")) {
            // Puts a second link in between: the occupied path leads to ".hop", and that leads to
            // the terminal.
            target = linkPath() + QStringLiteral(".hop");
            QVERIFY(QFile::link(pty.slavePath(), target));
        }
        // From here on occupant holds the real target, which the link is made with and later
        // compared to.
        occupant = target;
    }

    if (occupant.isEmpty()) {
        QFile file(linkPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    } else {
        QVERIFY(QFile::link(occupant, linkPath()));
    }

    Sim sim({QStringLiteral("--link"), linkPath()});
    if (taken) {
        // The occupied path is a link from the start, so its presence proves nothing; a changed
        // target shows that the simulator has put its own there.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(linkPath()).symLinkTarget() != occupant, Patience);
        QVERIFY(QFileInfo(linkPath()).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));
        sim.signal(SIGTERM);
        QVERIFY(sim.awaitExit(0));
        QVERIFY(!linkPresent(linkPath()));
    } else {
        // A refusal ends the simulator by itself with code 2, so no signal is sent.
        QVERIFY(sim.awaitExit(2));
        QVERIFY(sim.said().contains("leaving it alone"));
        if (occupant.isEmpty()) {
            QFile file(linkPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("keep me"));
            QVERIFY(file.remove());
        } else {
            // The link must still read exactly as it was made, "/dev/pts/../null" with its ".."
            // included.
            QCOMPARE(linkTarget(linkPath()), occupant);
            QVERIFY(QFile::remove(linkPath()));
        }
    }
}

QTEST_GUILESS_MAIN(TestShakerSim)
#include "tst_shaker_sim.moc"
