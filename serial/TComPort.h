#pragma once

#include "EComPort.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <utility>

class QSocketNotifier;

// The serial link to the shaker controller: a tty device opened exclusively, set to
// 9600 8N1 raw with no flow control and DTR/RTS held low. The link reads what arrives itself
// and hands it on with received(), on the GUI thread; nothing runs on another thread, so modal
// windows keep receiving and no handler ever runs concurrently with another.
//
// What the operator asks for (Open, a change of port, a write) throws EComPort. Reception that
// fails by itself (a hang-up, a failed read) throws nothing: the link closes, so the next
// Open() starts afresh, and says so with failed().
class TComPort : public QObject
{
    Q_OBJECT

public:
    static constexpr int BaudRate = 9600;
    static constexpr int DataBits = 8;
    static constexpr int StopBits = 1;

    explicit TComPort(QObject *parent = nullptr);
    ~TComPort() override;

    // A name starting with "/" is a path; any other name is a node in DeviceDir ("/dev").
    QString Port() const { return m_port; }
    // Same name (exact, case-sensitive): nothing. Another name: stored, and an open link is
    // closed and opened again at once on it; a failed reopen leaves the link closed and throws.
    void setPort(const QString &name);

    QString DeviceDir() const { return m_deviceDir; }
    void setDeviceDir(const QString &dir) { m_deviceDir = dir; }
    QString devicePath() const { return devicePath(m_port); }
    // Where a port of that name would be, without choosing it.
    QString devicePath(const QString &name) const;

    bool Connected() const { return m_fd.valid(); }
    // True while received bytes are being watched for; false once reception has ended.
    bool Listening() const { return m_notifier != nullptr; }
    int Handle() const { return m_fd.get(); }

    void Open();
    void Close();

    // Each character goes out as the low 8 bits of its code. Returns once every byte is handed
    // to the driver or 100 ms per byte + 1000 ms have passed; a write cut short by that limit
    // is not an error.
    void WriteStr(const QString &text);
    void WriteBytes(const QByteArray &bytes);
    // The last error of this port, as in the error report; empty after a successful open or
    // a change of port.
    QString lastError() const { return m_lastError; }

    // One line for the status bar, e.g. "ttyUSB0 · 9600 8N1 · open", or "com1 · closed" with
    // the last error of this port and, where the operator can act on it, the reason and the
    // way out: "... · Unable to open com port (Error: 13) · no permission: join the dialout group".
    QString stateText() const;

signals:
    // Bytes that arrived, in the order they came, as one read returned them. moreWaiting: the
    // system already holds more, so the sender is ahead of the reader.
    void received(const QByteArray &bytes, bool moreWaiting);
    void stateChanged();
    // The link closed by itself (hang-up, failed read); error is the text the operator reads,
    // as lastError() has it. Emitted after stateChanged.
    void failed(const QString &error);

private:
    void dataWaiting();
    // Reads count waiting bytes (held ones first) and hands them on; false when the read failed
    // and the link was closed.
    bool readAndHandOn(int count);
    int waitingCount() const;
    void failReception(const char *message, int osError);
    // The error the status line shows until the next successful open.
    void keepError(const EComPort &error);
    void forgetError();
    void releaseDevice();

    QString m_port = QStringLiteral("com1");
    QString m_deviceDir = QStringLiteral("/dev");
    UniqueFd m_fd;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_held;   // bytes a hang-up probe read ahead of the handler
    QString m_lastError;
    PortErrorKind m_lastErrorKind = PortErrorKind::Other;
};
