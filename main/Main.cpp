#include "Main.h"

#include "Anchors.h"
#include "ComPrf.h"
#include "Controls.h"
#include "CycleField.h"
#include "EnterPressesButton.h"
#include "ErrorReport.h"
#include "FormLogic.h"
#include "KeyRepeatGuard.h"
#include "LampStrip.h"
#include "Lamps.h"
#include "LightPalette.h"
#include "LinkKeeper.h"
#include "LinkNotice.h"
#include "OutputField.h"
#include "ReceiveArea.h"
#include "ReceiveView.h"
#include "StatusTexts.h"
#include "TComComboBox.h"
#include "TComPort.h"
#include "TShape.h"
#include "TTimer.h"
#include "ToolTip.h"

#include <QAbstractItemView>
#include <QBitmap>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The receive area keeps this many lines; the log file keeps every record.
constexpr int MaxShownLines = 10000;

} // namespace

TQuarvel::TQuarvel(QWidget *parent) : QWidget(parent), svLogdata(this)
{
    setObjectName(QStringLiteral("Quarvel"));
    setWindowTitle(QStringLiteral("Quarvel-Control"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.png")));
    setAutoFillBackground(true);
    setPalette(lightPalette());
    setFont(arial(11));
    resize(DesignSize);

    createControls();
    createLamps();
    createLinkNotice();
    createLampStrips();
    setupLayout();
    setupTabOrder();
    connectHandlers();
    FormCreate();
}

TQuarvel::~TQuarvel()
{
    // The receive accumulator goes first, then the link is closed with the window.
    reception.strRxBuffer.clear();
}

void TQuarvel::createControls()
{
    createLink();
    createStatusBar();
    createInterfaceRow();
    createOutputRow();
    createLogCycleRow();
    createSaveLogRow();
    createFileRow();
    createInputRow();
}

void TQuarvel::createLink()
{
    ComPort1 = new TComPort(this);
    ComPort1->setObjectName(QStringLiteral("ComPort1"));
    linkKeeper = new LinkKeeper(ComPort1, this);
}

void TQuarvel::createStatusBar()
{
    StatusBar1 = place(new QStatusBar(this), 0, 620, 998, 19);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    lblLinkState = new TStatusLabel(StatusBar1);
    lblLinkState->setObjectName(QStringLiteral("lblLinkState"));
    lblLogState = new TStatusLabel(StatusBar1);
    lblLogState->setObjectName(QStringLiteral("lblLogState"));
    // Half the width each, whatever the texts: the link's state stays in view beside the
    // longest log message, and the parts do not jump as texts come and go.
    StatusBar1->addWidget(lblLinkState, 1);
    StatusBar1->addPermanentWidget(lblLogState, 1);
}

void TQuarvel::createInterfaceRow()
{
    lblInterface = label(this, "lblInterface", QStringLiteral("Interface"), 24, 29, 83, 24, arial(20, true));
    ActComPort1 = place(new TComComboBox(this), 161, 33, 145, 32, pixelFont(QStringLiteral("Tahoma"), 20));
    ActComPort1->setObjectName(QStringLiteral("ActComPort1"));
    ActComPort1->setCursor(Qt::PointingHandCursor);
    ActComPort1->setComPort(ComPort1);
    // Its list opens as a window of its own, which would take the desktop's menu colours.
    ActComPort1->view()->setPalette(lightPalette());
    captionFor(lblInterface, ActComPort1);

    ImgQuarvel = place(new QLabel(this), 747, 25, 217, 108);
    ImgQuarvel->setObjectName(QStringLiteral("ImgQuarvel"));
    ImgQuarvel->setPixmap(QPixmap(QStringLiteral(":/pictures/logo.png")));
    ImgQuarvel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ImgQuarvel->setScaledContents(false);
    ImgQuarvel->setAccessibleName(windowTitle()); // what the logo says
}

void TQuarvel::createOutputRow()
{
    lblOutput = label(this, "lblOutput", QStringLiteral("Output"), 24, 77, 66, 24, arial(20, true));
    edtOutput = place(new QLineEdit(this), 161, 71, 217, 30, arial(19));
    edtOutput->setObjectName(QStringLiteral("edtOutput"));
    btnSend = place(new QPushButton(QStringLiteral("Send"), this), 400, 75, 90, 31, arial(16));
    btnSend->setObjectName(QStringLiteral("btnSend"));
    captionFor(lblOutput, edtOutput);
}

void TQuarvel::createLogCycleRow()
{
    lblGetLogdata = label(this, "lblGetLogdata", QStringLiteral("Get Logdata"), 24, 118, 117, 24, arial(20, true));
    chkbxLogdata = place(new QCheckBox(this), 161, 119, 20, 24, arial(20));
    chkbxLogdata->setObjectName(QStringLiteral("chkbxLogdata"));
    lblLogCycle = label(this, "lblLogCycle", QStringLiteral("Log Cycle"), 289, 118, 94, 24, arial(20, true));
    QFont cycleFont = arial(19);
    cycleFont.setFixedPitch(true);
    auto *cycle = place(new TEdit(QStringLiteral("10"), this), 400, 112, 90, 30, cycleFont);
    cycle->HideSelection = false;
    edtLogCyle = cycle;
    edtLogCyle->setObjectName(QStringLiteral("edtLogCyle"));
    edtLogCyle->setAlignment(Qt::AlignCenter);
    edtLogCyle->setMaxLength(3);
    {
        // The kept selection looks the same when the window is not the active one.
        QPalette p = edtLogCyle->palette();
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
        edtLogCyle->setPalette(p);
    }
    lblLogCycleUnit = label(this, "lblLogCycleUnit", QStringLiteral("sec"), 505, 118, 33, 24, arial(20, true));
    captionFor(lblGetLogdata, chkbxLogdata);
    captionClicks(lblGetLogdata, chkbxLogdata);
    captionFor(lblLogCycle, edtLogCyle);
    edtLogCyle->setAccessibleDescription(lblLogCycleUnit->text());

    tmrLogData = new TTimer(this);
    tmrLogData->setObjectName(QStringLiteral("tmrLogData"));
    tmrLogData->setInterval(10000);
}

void TQuarvel::createSaveLogRow()
{
    Label1 = label(this, "Label1", QStringLiteral("Save Logdata"), 24, 156, 129, 24, arial(20, true));
    auto *saveLog = place(new TCheckBox(this), 161, 157, 20, 24, arial(20));
    saveLog->OnMouseUp = [this] { chkbxSaveLogMouseUp(); };
    chkbxSaveLog = saveLog;
    chkbxSaveLog->setObjectName(QStringLiteral("chkbxSaveLog"));
    captionFor(Label1, chkbxSaveLog);
    captionClicks(Label1, chkbxSaveLog);
}

void TQuarvel::createFileRow()
{
    btnFile = place(new QToolButton(this), 928, 175, 45, 45);
    btnFile->setObjectName(QStringLiteral("btnFile"));
    {
        QPixmap glyph(QStringLiteral(":/pictures/folder.bmp"));
        glyph.setMask(glyph.createMaskFromColor(QColor(0xFF, 0x00, 0xFF)));
        btnFile->setIcon(QIcon(glyph));
        btnFile->setIconSize(QSize(40, 40));
    }
    btnFile->setAccessibleName(QStringLiteral("Choose log file")); // it shows only a folder
    btnFile->setToolTip(plainToolTip(btnFile->accessibleName()));
    edtLogfilename = place(new QLineEdit(this), 161, 186, 744, 30, arial(19));
    edtLogfilename->setObjectName(QStringLiteral("edtLogfilename"));
    lblFile = label(this, "lblFile", QStringLiteral("File"), 24, 192, 129, 24,
                    pixelFont(QStringLiteral("MS Sans Serif"), 20, true));
    lblFile->setProperty("tag", 20);
    lblFile->resize(129, 24); // fixed size, unlike the other captions
    captionFor(lblFile, edtLogfilename);
    {
        QPalette p = lblFile->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        lblFile->setPalette(p);
    }
}

void TQuarvel::createInputRow()
{
    lblInput = label(this, "lblInput", QStringLiteral("Input"), 24, 232, 48, 24, arial(20, true));
    auto *view = place(new ReceiveView(QStringLiteral("Memo1"), this), 161, 232, 812, 207,
                       pixelFont(QStringLiteral("Courier New"), 16, true));
    mmInput = view;
    mmInput->setObjectName(QStringLiteral("mmInput"));
    mmInput->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmInput->setTabChangesFocus(true);
    receiveArea = new ReceiveArea(mmInput, MaxShownLines);
    connect(receiveArea, &ReceiveArea::linesBelow, view, [view] { view->showNewLinesMark(); });
    btnDeleteInput = place(new QPushButton(QStringLiteral("Clear Input"), this), 24, 271, 113, 31, arial(16));
    btnDeleteInput->setObjectName(QStringLiteral("btnDeleteInput"));
    captionFor(lblInput, mmInput);
}

void TQuarvel::createLamps()
{
    const auto lamp = [this](const char *name, int y) {
        auto *shape = place(new TShape(this), 87, y, 25, 20);
        shape->setObjectName(QLatin1String(name));
        return shape;
    };
    led1 = lamp("led1", 468);
    lblLed1 = label(this, "lblLed1", QStringLiteral("1 Alarm"), 161, 465, 67, 23, arial(20));
    led2 = lamp("led2", 504);
    lblLed2 = label(this, "lblLed2", QStringLiteral("2 Shaker in motion"), 161, 501, 163, 23, arial(20));
    led3 = lamp("led3", 541);
    lblLed3 = label(this, "lblLed3", QStringLiteral("3 Ready for operation"), 161, 538, 192, 23, arial(20));
    led4 = lamp("led4", 578);
    lblLed5 = label(this, "lblLed5", QStringLiteral("4 Program active"), 161, 575, 150, 23, arial(20));
    for (const auto &[shape, caption] : {std::pair{led1, lblLed1}, {led2, lblLed2}, {led3, lblLed3}, {led4, lblLed5}}) {
        caption->setBuddy(shape);
        shape->setCaption(caption->text()); // its accessible name says its state, see TShape
    }
    lamps = new Lamps({led1, led2, led3, led4}, this);
}

void TQuarvel::createLinkNotice()
{
    // In the free space right of the lamps, level with them, up to the receive area's right edge.
    linkNotice = place(new LinkNotice(linkKeeper, this), 380, 460, 593, 144);
}

void TQuarvel::createLampStrips()
{
    // The notice's place, and the axis's height above it: each strip level with its lamp's
    // caption, the notice where it was, narrower, right of the strips while it is shown.
    constexpr int top = 460 - LampStrips::AxisHeight - 2;
    lampStrips = place(new LampStrips(this), 380, top, 593, 604 - top);
    const std::array<QLabel *, Lamps::Count> captions{lblLed1, lblLed2, lblLed3, lblLed5};
    for (int i = 0; i < Lamps::Count; ++i) {
        QLabel *caption = captions[size_t(i)];
        lampStrips->addStrip(lamps->history(i), caption->text(), Lamps::onColour(i), caption->y() - top,
                             caption->height());
    }
    lampStrips->shareWith(linkNotice, 340);
    lamps->drawHistoryIn(lampStrips);
    lamps->linkChanged(ComPort1->Connected(), QDateTime::currentDateTime());
}

void TQuarvel::setupLayout()
{
    // The controls sit on a form that fills the window above the status bar, in a scroll area:
    // where the screen is smaller than the form's least size (a panel PC of 800x480), the window
    // still fits it and the form scrolls inside; elsewhere the form fills the window and nothing
    // scrolls, so the window looks and resizes as designed.
    constexpr QSize formDesign(DesignSize.width(), 620);
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("form"));
    form->resize(formDesign);
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child != StatusBar1 && !child->isWindow())
            child->setParent(form); // keeps its place, and its visibility once the form shows
    auto *scroll = place(new QScrollArea(this), 0, 0, formDesign.width(), formDesign.height());
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop of its own; it follows the focus
    scroll->setWidgetResizable(true);
    scroll->setWidget(form);
    auto *window = new Anchors(this, DesignSize);
    window->anchor(scroll, Anchors::Left | Anchors::Top | Anchors::Right | Anchors::Bottom);
    window->anchor(StatusBar1, Anchors::Left | Anchors::Right | Anchors::Bottom);

    auto *anchors = new Anchors(form, formDesign);
    anchors->anchor(mmInput, Anchors::Left | Anchors::Top | Anchors::Right | Anchors::Bottom);
    for (QWidget *w : {static_cast<QWidget *>(led1), static_cast<QWidget *>(led2), static_cast<QWidget *>(led3),
                       static_cast<QWidget *>(led4), static_cast<QWidget *>(lblLed1), static_cast<QWidget *>(lblLed2),
                       static_cast<QWidget *>(lblLed3), static_cast<QWidget *>(lblLed5)})
        anchors->anchor(w, Anchors::Left | Anchors::Bottom);
    // With the lamps; the strips follow the window's width, and the notice beside them.
    anchors->anchor(lampStrips, Anchors::Left | Anchors::Right | Anchors::Bottom);

    // Smaller than this, controls would overlap or be cut off: every control but the receive
    // area keeps its place or its distance from the bottom, so the form keeps the full design
    // width (the folder button is the rightmost) and gives up height only from the receive
    // area, down to a few lines. Below that it scrolls.
    constexpr int fewLines = 3;
    const int receiveMin = fewLines * mmInput->fontMetrics().lineSpacing() + 2 * mmInput->frameWidth()
                           + 2 * int(mmInput->document()->documentMargin());
    const int receiveGives = mmInput->height() - std::min(receiveMin, mmInput->height());
    form->setMinimumSize(formDesign.width(), formDesign.height() - receiveGives);
    // The window itself may be as small as a panel PC's screen leaves it.
    setMinimumSize(SmallestSize);
}

void TQuarvel::setupTabOrder()
{
    const QList<QWidget *> order{mmInput, ActComPort1, edtOutput, btnSend, btnDeleteInput,
                                 chkbxLogdata, edtLogCyle, chkbxSaveLog, edtLogfilename, btnFile};
    btnFile->setFocusPolicy(Qt::StrongFocus); // by click as well as Tab, like the push buttons
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    // The window opens ready for a command: typed into the receive area, it would look like
    // the device's text.
    edtOutput->setFocus();
}

void TQuarvel::connectHandlers()
{
    connect(lamps, &Lamps::staleChanged, this, &TQuarvel::updateLinkState);
    // Shown the way the desktop asks for a look (the taskbar entry flashes, the window is marked
    // urgent) while the window is not the active one, until it is again.
    connect(lamps, &Lamps::attentionNeeded, this, [this] { QApplication::alert(this); });
    // Records that waited for a file in use by another program, written or lost in between.
    logWriter.stateChanged = [this] { updateLogState(); };
    // Every orderly end passes here (the window closed, a signal to end, the Windows session
    // ending, after which the system ends the process without unwinding): a long record still
    // open is taken back out of the log, so that the next run does not glue onto it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { logWriter.finish(); });
    connect(btnSend, &QPushButton::clicked, this, guarded([this] { btnSendOutput(); }));
    connect(btnDeleteInput, &QPushButton::clicked, this, guarded([this] { btnDeleteInputClick(); }));
    connect(btnFile, &QToolButton::clicked, this, guarded([this] { btnFileClick(); }));
    connect(ActComPort1, &TComComboBox::Change, this, guarded([this] { ActComPort1Change(); }));
    connect(tmrLogData, &TTimer::timeout, this, guarded([this] { tmrLogDataTimer(); }));
    // The keeper tells of every change of the link, once, after its own part in it.
    connect(linkKeeper, &LinkKeeper::stateChanged, this, &TQuarvel::linkStateChanged);
    // The same adapter back under a new node: the list shows the name now in use.
    connect(linkKeeper, &LinkKeeper::portRenamed, this, [this] { ActComPort1->setComPort(ComPort1); });
    // Back from an outage, the device is asked at once rather than up to a cycle later; the
    // cycle starts again from this poll.
    connect(linkKeeper, &LinkKeeper::reopened, this, guarded([this] {
        tmrLogData->restart();
        tmrLogDataTimer();
    }));
    // Without polls nothing is waited for, so nothing is late.
    connect(chkbxLogdata, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            lamps->pollingStopped();
    });
    // A dropped line is the keeper's to report, in the status bar and the notice: the link says
    // so with a signal, never with a box, which would pile up on a flapping line and block the
    // window, STOP included.
    connect(ComPort1, &TComPort::received, this, [this](const QByteArray &bytes, bool moreWaiting) {
        runGuarded([&] { ComPort1RxChar(ComPort1, bytes, moreWaiting); });
    });
    // A drop ends the record the device was sending: a device that was power-cycled starts
    // afresh, and its first record must not be glued onto the half of one from before. The
    // keeper has counted the drop by now, so the cut counts with it.
    connect(ComPort1, &TComPort::failed, this, [this] {
        if (endRecord())
            linkKeeper->recordCut();
    });
    connect(chkbxSaveLog, &QCheckBox::toggled, this, [this](bool on) {
        m_logControl.saveLogToggled(on, svLogdata.FileName);
        m_logFigures = {};
        updateLogState();
    });
    m_logFiguresShown = new QTimer(this);
    m_logFiguresShown->setSingleShot(true);
    m_logFiguresShown->setInterval(200);
    connect(m_logFiguresShown, &QTimer::timeout, this, [this] { updateLogState(); });
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{btnSend, btnDeleteInput, btnFile})
        EnterPressesButton::install(button);
    OutputFieldKeys::install(edtOutput, &m_commandHistory, [this](QChar &key) { edtOutputKeyPress(key); });
    CycleFieldFilter::install(edtLogCyle, [this](QChar &key) { edtLogCyleKeyPress(key); });
    onExit(edtLogCyle, [this] { edtLogCyleExit(); });
    onExit(edtLogfilename, [this] { edtLogfilenameExit(); });
    KeyRepeatGuard::install();
    updateLinkState();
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
    lamps->showBatch(batch.lamps, chunk.size(), moreWaiting, QDateTime::currentDateTime());
    DoLog(batch.texts);
    receiveArea->addLines(batch.texts);
}

void TQuarvel::DoLog(const QList<LineFormat::RxText> &texts)
{
    // No box here: a modal box per record would pile up while the device keeps sending. The
    // status bar says what is wrong until a record gets through again.
    if (!m_logControl.log(chkbxSaveLog->isChecked(), svLogdata.FileName, texts))
        return;
    m_logFigures.logged(std::count_if(texts.cbegin(), texts.cend(), [](const auto &t) { return t.endedByLf; }),
                        QDateTime::currentMSecsSinceEpoch());
    // What goes wrong shows at once; the figures of a log that works at most a few times a
    // second, or a flood would reword the status bar with every read.
    if (!m_logControl.statePart(true, svLogdata.FileName).text.isEmpty()) {
        updateLogState();
    } else if (!m_logFiguresShown->isActive()) {
        updateLogState();
        m_logFiguresShown->start();
    }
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
        m_logControl.fileChosen(svLogdata.FileName);
        m_logFigures = {}; // they count what went to this file
        edtLogfilename->setText(svLogdata.FileName);
    }
    if (LogControl::tickedWithoutFile(chkbxSaveLog->isChecked(), svLogdata.FileName))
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
    if (lamps->pollTick(chkbxLogdata->isChecked(), ComPort1->Connected(), QDateTime::currentDateTime()))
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
    lamps->linkChanged(ComPort1->Connected(), QDateTime::currentDateTime());
    updateLinkState();
}

void TQuarvel::updateLinkState()
{
    const StatusPart part = linkStatePart(linkKeeper->facts(), lamps->staleSince());
    lblLinkState->setText(part.text, part.elidable);
}

void TQuarvel::updateLogState()
{
    const bool ticked = chkbxSaveLog->isChecked();
    StatusPart part = m_logControl.statePart(ticked, svLogdata.FileName);
    QString toolTip = part.text;
    // Nothing in the way: the part says where the records go and how many went there.
    if (part.text.isEmpty() && ticked && !namesNoFile(svLogdata.FileName)) {
        const LoggingPart logging = loggingPart(svLogdata.FileName, m_logFigures);
        part = logging.part;
        toolTip = logging.toolTip;
    }
    lblLogState->setText(part.text, part.elidable);
    lblLogState->setToolTip(plainToolTip(toolTip));
}
