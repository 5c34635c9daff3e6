#pragma once

// The operator panel's one window.
//
// How data flows:
//   serial link (ComPort1) -> received chunks (ComPort1RxChar) -> completed texts
//     -> receive area (mmInput), log file (DoLog -> LogWriter), status lamps (led1..led4)
//   output field / "Send" / poll timer -> SendCommand -> serial link
//
// Handlers read their controls and call logic that lives outside the widgets (LineFormat,
// FormLogic, SendCommand); errors they do not handle reach the application's error report.
//
// A link that fails by itself is taken back by linkKeeper, which reports in the status bar and
// in linkNotice, never in a box; polls that stay unanswered mark the lamps stale (StaleLamps).

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "CommandHistory.h"
#include "LineFormat.h"
#include "StaleLamps.h"
#include "LogWriter.h"
#include "TSaveDialog.h"
#include "TStatusLabel.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class ReceiveArea;
class TComComboBox;
class LinkKeeper;
class LinkNotice;
class TComPort;
class TShape;
class TTimer;

class TQuarvel : public QWidget
{
    Q_OBJECT

public:
    // portRoot: where the port list and the port names are looked up ("/" on a real machine;
    // tests give a tree of their own).
    explicit TQuarvel(QWidget *parent = nullptr, const QString &portRoot = QStringLiteral("/"));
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

    // Characters received since the last completed text.
    QByteArray strRxBuffer;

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool filterEvent(QObject *watched, QEvent *event);
    bool outputKeyPress(const QKeyEvent *event);
    void createControls(const QString &portRoot);
    void createLink(const QString &portRoot);
    void createStatusBar();
    void createInterfaceRow(const QString &portRoot);
    void createOutputRow();
    void createLogCycleRow();
    void createSaveLogRow();
    void createFileRow();
    void createInputRow();
    void createLamps();
    void createLinkNotice();
    void setupLayout();
    void setupTabOrder();
    void connectHandlers();

    void showTexts(const QList<LineFormat::RxText> &texts);
    void setLamps(const QList<LineFormat::RxText> &texts);
    void drawLamps(bool flood);
    void drawLampsNow(bool onScreenAtOnce = false);
    void updateLinkState();
    void updateLogState();
    QString cycleFieldKeeps(const QString &typed);
    void showLampsStale(bool changed);

    StaleLamps m_staleLamps;
    // The status flags of the line still open, read from the pieces of it handed on so far.
    LineFormat::StatusScan m_openLine;
    // The commands sent from the output field in this run, for Up and Down there.
    CommandHistory m_commandHistory;

    // During a flood the lamps' colours are set per read but drawn at most once a frame.
    QTimer lampFrame;
    QElapsedTimer lampsDrawn;
};
