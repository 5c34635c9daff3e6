#pragma once

// The operator panel's one window.
//
// How data flows:
//   serial link (ComPort1) -> received bytes -> ComPort1RxChar -> framing (reception, which
//   holds the pending bytes, strRxBuffer) -> completed texts, one batch per read, to
//     1. the status lamps (lamps: led1..led4): on the screen at once, or once a frame in a flood
//     2. the log file (DoLog -> LogControl -> LogWriter, flushed by LogFlusher off this thread)
//     3. the receive area (mmInput)
//   link failures -> linkKeeper -> status bar (lblLinkState) and linkNotice
//   output field / "Send" / poll timer (tmrLogDataTimer) -> SendCommand -> serial link
//
// Handlers read their controls and call logic that lives outside the widgets (Reception,
// Lamps, LogControl, StatusTexts, FormLogic, SendCommand); errors they do not handle reach
// the application's error report. A link that fails by itself is taken back by linkKeeper,
// which reports in the status bar and in linkNotice, never in a box; polls that stay unanswered
// mark the lamps stale, and so does a link that is gone.

#include <QList>
#include <QString>
#include <QWidget>

#include "device/LineFormat.h"
#include "keys/CommandHistory.h"
#include "LogControl.h"
#include "logfile/LogWriter.h"
#include "receive/Reception.h"
#include "status/TStatusLabel.h"
#include "TSaveDialog.h"
#include "ui_Main.h"

class ReceiveArea;
class LinkKeeper;
class LinkNotice;
class Lamps;
class TComPort;
class TTimer;

// The controls, their places, texts and fonts and the tab order are the form's, Main.ui (open
// it in Qt Designer); each control is a member by its name there (edtOutput, led1, ...).
// What a form cannot say is made in MainForm.cpp: the link, the status bar's parts, the
// captions' habits, the lamps' strips, the scroll area and anchors, the handlers' connections.
class TQuarvel : public QWidget, public Ui::Quarvel
{
    Q_OBJECT

public:
    explicit TQuarvel(QWidget *parent = nullptr);

    TComPort *ComPort1;
    TTimer *tmrLogData;
    TSaveDialog svLogdata;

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
    // led1..led4 as one: their colours, drawing, stale mark and last hour (in lampStrips, right
    // of the captions, which shares its place with linkNotice).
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

    // The form's size.
    static constexpr QSize DesignSize{998, 639};
    // The least the window takes: its form scrolls inside it (see setupLayout()).
    static constexpr QSize SmallestSize{320, 240};

private:
    void createLink();
    void completeCaptions();
    void completeControls();
    void completeLogCycle();
    void createStatusParts();
    void createLamps();
    void setupLayout();
    void anchorControls(QWidget *form, QSize formDesign);
    void connectLink();
    void connectControls();
    void connectLog();

    void linkStateChanged();
    // The line ended before the record in progress did: what came of it is dropped from the
    // reception and taken back from the log. True when a record was in progress.
    bool endRecord();
    void updateLinkState();
    void updateLogState();

    // The commands sent from the output field in this run, for Up and Down there.
    CommandHistory m_commandHistory;
    // The log's state: the tick, the file, the figures and when the status bar shows them.
    LogControl m_logControl{logWriter, svLogdata};
};
