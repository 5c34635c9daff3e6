#pragma once

// The operator panel's one window.
//
// How data flows:
//   serial link (ComPort1) -> received bytes -> ComPort1RxChar -> framing (reception, which
//   holds the pending bytes, strRxBuffer) -> completed texts, one batch per read, to
//     1. the status lamps (lamps: led1..led4): on the screen at once, or once a frame in a flood
//     2. the log file (DoLog -> LogWriter)
//     3. the receive area (mmInput)
//   link failures -> linkKeeper -> status bar (lblLinkState) and linkNotice
//   output field / "Send" / poll timer (tmrLogDataTimer) -> SendCommand -> serial link
//
// Handlers read their controls and call logic that lives outside the widgets (Reception,
// Lamps, LogControl, StatusTexts, FormLogic, SendCommand); errors they do not handle reach
// the application's error report. A link that fails by itself is taken back by linkKeeper,
// which reports in the status bar and in linkNotice, never in a box; polls that stay unanswered
// mark the lamps stale.

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QWidget>

#include "CommandHistory.h"
#include "LineFormat.h"
#include "LogControl.h"
#include "LogWriter.h"
#include "Reception.h"
#include "TSaveDialog.h"
#include "TStatusLabel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;
class ReceiveArea;
class TComComboBox;
class LinkKeeper;
class LinkNotice;
class LampStrips;
class Lamps;
class TComPort;
class TShape;
class TTimer;

class TQuarvel : public QWidget
{
    Q_OBJECT

public:
    explicit TQuarvel(QWidget *parent = nullptr);
    ~TQuarvel() override;

    TComPort *ComPort1;
    QStatusBar *StatusBar1;
    TComComboBox *ActComPort1;
    QLineEdit *edtOutput;
    QLabel *lblInput;
    QLabel *lblOutput;
    QLabel *lblInterface;
    QLabel *ImgQuarvel;
    QPlainTextEdit *mmInput;
    TShape *led1;
    TShape *led2;
    TShape *led3;
    TShape *led4;
    QLabel *lblLed1;
    QLabel *lblLed2;
    QLabel *lblLed3;
    QLabel *lblLed5;
    QPushButton *btnSend;
    QPushButton *btnDeleteInput;
    QCheckBox *chkbxLogdata;
    QLabel *lblGetLogdata;
    QLabel *lblLogCycle;
    QLabel *lblLogCycleUnit;
    QLineEdit *edtLogCyle;
    TTimer *tmrLogData;
    QLabel *lblFile;
    QCheckBox *chkbxSaveLog;
    QLabel *Label1;
    TSaveDialog svLogdata;
    QLineEdit *edtLogfilename;
    QToolButton *btnFile;

    // Frames what the link receives; holds the characters received since the last completed
    // text (strRxBuffer).
    Reception reception;

    // Status bar parts: the link's state, and what keeps the log file from being written (no
    // file chosen, or the last write's failure; empty when fine).
    TStatusLabel *lblLinkState;
    TStatusLabel *lblLogState;
    // Feeds completed texts into mmInput.
    ReceiveArea *receiveArea;
    // Takes back the link when it fails by itself; says what it does in the status bar.
    LinkKeeper *linkKeeper;
    // Says inside the window what linkKeeper does about a dropped line.
    LinkNotice *linkNotice;
    // Each lamp's last hour, right of its caption; shares its place with linkNotice.
    LampStrips *lampStrips;
    // led1..led4 as one: their colours, drawing, stale mark and last hour.
    Lamps *lamps;
    // Writes received texts to the log file and keeps the account of what it could not write.
    LogWriter logWriter;

    void FormCreate();
    void btnDeleteInputClick();
    void btnSendOutput();
    void edtOutputKeyPress(QChar &Key);
    void ComPort1RxChar(TComPort *Sender, const QByteArray &chunk, bool moreWaiting);
    void ActComPort1Change();
    // Hands each received batch to the log writer, whether logging is on or not.
    void DoLog(const QList<LineFormat::RxText> &texts);
    void SaveLogCSV();
    void btnFileClick();
    void chkbxSaveLogMouseUp();
    void edtLogfilenameExit();
    void tmrLogDataTimer();
    void edtLogCyleKeyPress(QChar &Key);
    void edtLogCyleExit();

    static constexpr QSize DesignSize{998, 639};
    // The least the window takes: its form scrolls inside it (see setupLayout()).
    static constexpr QSize SmallestSize{320, 240};

private:
    void createControls();
    void createLink();
    void createStatusBar();
    void createInterfaceRow();
    void createOutputRow();
    void createLogCycleRow();
    void createSaveLogRow();
    void createFileRow();
    void createInputRow();
    void createLamps();
    void createLinkNotice();
    void createLampStrips();
    void setupLayout();
    void setupTabOrder();
    void connectHandlers();

    void linkStateChanged();
    // The line ended before the record in progress did: what came of it is dropped from the
    // reception and taken back from the log. True when a record was in progress.
    bool endRecord();
    void updateLinkState();
    void updateLogState();

    // The commands sent from the output field in this run, for Up and Down there.
    CommandHistory m_commandHistory;
    LogControl m_logControl{logWriter};
    // The status bar's figures of the log file in use; shown at most a few times a second.
    LogFigures m_logFigures;
    QTimer *m_logFiguresShown;
    QElapsedTimer m_logFiguresShownAt;
};
