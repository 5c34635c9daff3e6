#pragma once

#include "EComPort.h"
#include "LinkFacts.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <algorithm>
#include <memory>

// The serial link to the shaker controller: a serial device opened exclusively, set to the
// shaker line (LineSettings.h) with DTR/RTS held low. The link reads what arrives itself and
// hands it on with received() from the event loop of the thread it lives on (the GUI thread),
// so modal windows keep receiving and no handler ever runs concurrently with another. On POSIX
// systems the reading is done on that thread too; on Windows a reader thread of the link's own
// keeps a read under way and passes what it gets to the link's thread, where received() and
// failed() are emitted (TComPort_win.cpp).
//
// What the operator asks for (Open, a change of port, a write) throws EComPort. Reception that
// fails by itself (a hang-up, a failed read) throws nothing: the link closes, so the next
// Open() starts afresh, and says so with failed().
//
// One class on every platform: what is the same everywhere is in TComPort.cpp, the device
// itself in TComPort_<platform>.cpp.
class TComPort : public QObject
{
    Q_OBJECT

public:
    explicit TComPort(QObject *parent = nullptr);
    ~TComPort() override;

    // POSIX: a name starting with "/" is a path; any other name is a node in the machine's dev
    // folder ("/dev", see MachineRoot_unix.h). Windows: a COM name ("COM5"), or one already in
    // the device namespace ("\\.\COM12").
    QString Port() const { return m_port; }
    // Same name (exact, case-sensitive): nothing. Another name: stored, and an open link is
    // closed and opened again at once on it; a failed reopen leaves the link closed and throws.
    void setPort(const QString &name);

    // Where the port's name leads: on POSIX systems the node in the machine's dev folder; on
    // Windows, which has no such folder, the COM name in the device namespace ("\\.\COM10"),
    // the only way COM10 and up can be opened.
    QString devicePath() const { return devicePath(m_port); }
    // Where a port of that name would be, without choosing it.
    QString devicePath(const QString &name) const;

    bool Connected() const;
    // True while received bytes are being watched for; false once reception has ended.
    bool Listening() const;
    // The system's handle of the open device (a file descriptor on POSIX), -1 when closed; for
    // a look at what the system holds, as the tests take one.
    qintptr Handle() const;

    void Open();
    void Close();

    // Each character goes out as the low 8 bits of its code. Returns once every byte is handed
    // to the driver or writeLimitMs() has passed; a write cut short by that limit is not an
    // error: facts() tells how much of it went out, until the next write goes out whole or the
    // link changes. Returns the bytes handed to the driver.
    void WriteStr(const QString &text);
    qsizetype WriteBytes(const QByteArray &bytes);
    // 100 ms per byte + 1000 ms, the limit short commands have always had, but never more than
    // WriteCapMs: a device that stops reading must not hold the window, nor a request to end
    // the panel, for longer (a 32,767-character command would otherwise wait 55 minutes).
    static constexpr qint64 WriteCapMs = 3000;
    static constexpr qint64 writeLimitMs(qsizetype bytes) { return std::min<qint64>(100 * qint64(bytes) + 1000, WriteCapMs); }
    // The last error of this port, as in the error report; empty after a successful open or
    // a change of port.
    QString lastError() const { return m_lastError; }
    // What that error means to the operator; Other while there is none.
    PortErrorKind lastErrorKind() const { return m_lastErrorKind; }

    // The error the link reports when the system refuses an open or a write with osError
    // (errno on POSIX, GetLastError() on Windows): message with the code, and the kind the
    // code stands for.
    static EComPort systemError(const char *message, int osError);

    // What the window words in its status bar.
    PortFacts facts() const;

signals:
    // Bytes that arrived, in the order they came, as one read returned them. moreWaiting: the
    // system already holds more, so the sender is ahead of the reader.
    void received(const QByteArray &bytes, bool moreWaiting);
    void stateChanged();
    // The link closed by itself (hang-up, failed read); error is the text the operator reads,
    // as lastError() has it. Emitted after stateChanged.
    void failed(const QString &error);
    // What facts() says of the last write changed: one was cut short, or one went out whole
    // after it.
    void writeReported();

private:
    // The platform's part (TComPort_<platform>.cpp).
    // Received bytes wait to be handed on.
    void dataWaiting();
    // Hands on at once what has been received and not yet handed on; a read that fails closes
    // the link.
    void handOnWaiting();
    void releaseDevice();

    // Shared by every platform.
    // Reception failed by itself: the link closes and says why.
    void failReception(const EComPort &error);
    // The error the status line shows until the next successful open.
    void keepError(const EComPort &error);
    void forgetError();
    // A write ended with `sent` of `total` bytes handed to the driver.
    void writeEnded(qsizetype sent, qsizetype total);

    QString m_port = QStringLiteral("com1");
    // The open device and what watches it, as the platform holds them.
    struct Platform;
    std::unique_ptr<Platform> m_platform;
    QString m_lastError;
    PortErrorKind m_lastErrorKind = PortErrorKind::Other;
    // The last write that was cut short: how much of it went out; total 0 when none was.
    qsizetype m_writeSent = 0;
    qsizetype m_writeTotal = 0;
};
