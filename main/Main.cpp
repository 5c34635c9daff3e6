#include "Main.h"

#include "comprf/ComPrf.h"
#include "Controls.h"
#include "FormLogic.h"
#include "keys/CycleField.h"
#include "lamps/Lamps.h"
#include "LightPalette.h"
#include "receive/ReceiveArea.h"
#include "serial/LinkKeeper.h"
#include "serial/PanelClock.h"
#include "serial/TComPort.h"
#include "status/StatusTexts.h"
#include "status/ToolTip.h"
#include "TTimer.h"

#include <QScopeGuard>

#include <algorithm>

TQuarvel::TQuarvel(QWidget *parent) : QWidget(parent), svLogdata(this)
{
    createLink();
    setupUi(this);
    setPalette(lightPalette());
    keepDesignPixels(this);
    completeCaptions();
    completeControls();
    completeLogCycle();
    createStatusParts();
    createLamps();
    setupLayout();
    // The window opens ready for a command: typed into the receive area, it would look like
    // the device's text.
    edtOutput->setFocus();
    connectLink();
    connectControls();
    connectLog();
    updateLinkState();
    FormCreate();
}

void TQuarvel::FormCreate()
{
    applyLightLook(this);
    QPalette p = ActComPort1->palette();
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    ActComPort1->setPalette(p);
    mmInput->clear();
}

void TQuarvel::btnDeleteInputClick()
{
    receiveArea->clear();
}

void TQuarvel::btnSendOutput()
{
    // No word to linkKeeper: a send that opens the port ends its waiting by itself, and one
    // that cannot open it leaves the keeper waiting for the device to return.
    m_commandHistory.add(edtOutput->text());
    SendCommand(*ComPort1, edtOutput->text());
}

void TQuarvel::edtOutputKeyPress(QChar &Key)
{
    if (Key.unicode() == 13)
        btnSendOutput();
}

void TQuarvel::ComPort1RxChar(TComPort *Sender, const QByteArray &chunk, bool moreWaiting)
{
    Q_UNUSED(Sender);
    const Reception::Batch batch = reception.take(chunk);
    if (batch.texts.isEmpty())
        return;
    // One lamp update, one log write and one update of the view per received batch: a flood of
    // records must not cost a repaint or a file open per record. Lamps first: they are what the
    // operator must never see late.
    lamps->showBatch(batch.lamps, chunk.size(), moreWaiting, PanelClock::localNow());
    DoLog(batch.texts);
    receiveArea->addLines(batch.texts);
}

void TQuarvel::DoLog(const QList<LineFormat::RxText> &texts)
{
    m_logControl.received(texts);
}

void TQuarvel::SaveLogCSV()
{
    LogControl::setUpDialog(svLogdata, windowTitle());
    // A folder typed in File proposes no name, but the dialog opens there, whether or not the
    // focus left the field first.
    const QString field = edtLogfilename->text();
    if (!field.isEmpty() && namesNoFile(field))
        edtLogfilenameExit();
    if (svLogdata.Execute(proposedLogName(field))) {
        m_logControl.fileChosen();
        edtLogfilename->setText(svLogdata.FileName);
    }
    if (m_logControl.tickedWithoutFile())
        chkbxSaveLog->setChecked(false);
    updateLogState();
    setEnabled(true);
    show();
}

void TQuarvel::btnFileClick()
{
    SaveLogCSV();
}

void TQuarvel::chkbxSaveLogMouseUp()
{
    if (edtLogfilename->text().isEmpty())
        SaveLogCSV();
}

void TQuarvel::edtLogfilenameExit()
{
    svLogdata.InitialDir = initialDirFromField(edtLogfilename->text());
}

void TQuarvel::tmrLogDataTimer()
{
    if (lamps->countDuePoll(chkbxLogdata->isChecked(), ComPort1->Connected(), PanelClock::localNow()))
        SendCommand(*ComPort1, QStringLiteral("GetLog"));
}

void TQuarvel::edtLogCyleKeyPress(QChar &Key)
{
    if (!cycleFieldTakes(Key))
        Key = QChar(0);
}

void TQuarvel::edtLogCyleExit()
{
    tmrLogData->setInterval(logCycleIntervalMs(strToInt(edtLogCyle->text())));
}

void TQuarvel::ActComPort1Change()
{
    const QString name = ActComPort1->Text();
    if (name == ComPort1->Port())
        return;
    linkKeeper->operatorActed(QStringLiteral("the operator chose %1").arg(name));
    // What the old port had begun ends with it, whether or not the new one opens: its half
    // line is never glued to the new port's first text. The old port's waiting bytes are taken
    // in by setPort() first.
    const auto endOldRecord = qScopeGuard([this] { endRecord(); });
    ComPort1->setPort(name);
}

bool TQuarvel::endRecord()
{
    logWriter.recordCut();
    return reception.endRecord();
}

void TQuarvel::linkStateChanged()
{
    lamps->linkChanged(ComPort1->Connected(), PanelClock::localNow());
    updateLinkState();
}

void TQuarvel::updateLinkState()
{
    const StatusPart part = linkStatePart(linkKeeper->facts(), lamps->staleSince());
    lblLinkState->setText(part.text, part.elidable);
}

void TQuarvel::updateLogState()
{
    m_logControl.showState();
}
