// TQuarvel's making beyond its form (Main.ui): what a Designer form cannot say.

#include "Main.h"

#include "Anchors.h"
#include "Attention.h"
#include "keys/CycleField.h"
#include "keys/EnterPressesButton.h"
#include "keys/KeyRepeatGuard.h"
#include "keys/OutputField.h"
#include "lamps/Lamps.h"
#include "LightPalette.h"
#include "receive/ReceiveArea.h"
#include "serial/LinkKeeper.h"
#include "serial/PanelClock.h"
#include "serial/TComPort.h"
#include "status/ErrorReport.h"
#include "status/LinkNotice.h"
#include "status/ToolTip.h"
#include "TTimer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QScrollArea>
#include <QTextDocument>

#include <algorithm>
#include <array>

namespace {

// The receive area keeps this many lines; the log file keeps every record.
constexpr int MaxShownLines = 10000;

} // namespace

void TQuarvel::createLink()
{
    ComPort1 = new TComPort(this);
    ComPort1->setObjectName(QStringLiteral("ComPort1"));
    linkKeeper = new LinkKeeper(ComPort1, this);
}

void TQuarvel::completeCaptions()
{
    for (QLabel *caption : findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        if (caption != lblFile && !caption->text().isEmpty()) // File keeps its size
            sizeToText(caption);
        QWidget *control = caption->buddy();
        if (auto *lamp = qobject_cast<TShape *>(control))
            lamp->setCaption(caption->text()); // its accessible name says its state, see TShape
        else if (control)
            captionFor(caption, control);
        if (auto *box = qobject_cast<QCheckBox *>(control))
            captionClicks(caption, box);
    }
}

void TQuarvel::completeControls()
{
    ActComPort1->setComPort(ComPort1);
    // Its list opens as a window of its own, which would take the desktop's menu colours.
    ActComPort1->view()->setPalette(lightPalette());
    ImgQuarvel->setAccessibleName(windowTitle()); // what the logo says
    chkbxSaveLog->OnMouseUp = [this] { chkbxSaveLogMouseUp(); };
    btnFile->setToolTip(plainToolTip(btnFile->accessibleName())); // it shows only a folder
    {
        QPalette p = lblFile->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        lblFile->setPalette(p);
    }
    receiveArea = new ReceiveArea(mmInput, MaxShownLines);
    connect(receiveArea, &ReceiveArea::linesBelow, mmInput, [view = mmInput] { view->showNewLinesMark(); });
}

void TQuarvel::completeLogCycle()
{
    QFont cycleFont = edtLogCyle->font();
    cycleFont.setFixedPitch(true);
    edtLogCyle->setFont(cycleFont);
    edtLogCyle->HideSelection = false;
    {
        // The kept selection looks the same when the window is not the active one.
        QPalette p = edtLogCyle->palette();
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
        edtLogCyle->setPalette(p);
    }
    edtLogCyle->setAccessibleDescription(lblLogCycleUnit->text());

    tmrLogData = new TTimer(this);
    tmrLogData->setObjectName(QStringLiteral("tmrLogData"));
    tmrLogData->setInterval(10000);
}

void TQuarvel::createStatusParts()
{
    lblLinkState = new TStatusLabel(StatusBar1);
    lblLinkState->setObjectName(QStringLiteral("lblLinkState"));
    lblLogState = new TStatusLabel(StatusBar1);
    lblLogState->setObjectName(QStringLiteral("lblLogState"));
    // Half the width each, whatever the texts: the link's state stays in view beside the
    // longest log message, and the parts do not jump as texts come and go.
    StatusBar1->addWidget(lblLinkState, 1);
    StatusBar1->addPermanentWidget(lblLogState, 1);
}

void TQuarvel::createLamps()
{
    lamps = new Lamps({led1, led2, led3, led4}, this);
    // Each strip level with its lamp's caption; the notice shares the strips' place, right of
    // them while it is shown.
    const std::array<QLabel *, Lamps::Count> captions{lblLed1, lblLed2, lblLed3, lblLed5};
    for (int i = 0; i < Lamps::Count; ++i) {
        QLabel *caption = captions[size_t(i)];
        lampStrips->addStrip(lamps->history(i), caption->text(), Lamps::onColour(i), caption->y() - lampStrips->y(),
                             caption->height());
    }
    linkNotice = new LinkNotice(linkKeeper, this);
    lampStrips->shareWith(linkNotice, 340);
    lamps->drawHistoryIn(lampStrips);
    lamps->linkChanged(ComPort1->Connected(), PanelClock::localNow());
}

void TQuarvel::setupLayout()
{
    // The controls sit on a form that fills the window above the status bar, in a scroll area:
    // where the screen is smaller than the form's least size (a panel PC of 800x480), the window
    // still fits it and the form scrolls inside; elsewhere the form fills the window and nothing
    // scrolls, so the window looks and resizes as designed.
    const QSize formDesign(width(), StatusBar1->y());
    // Moving the controls onto the scroll area's form remakes their focus chain in the order
    // they were made: the form's tab order (Main.ui) is read first and put back after.
    QList<QWidget *> tabOrder;
    for (QWidget *w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            tabOrder.append(w);
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("form"));
    form->resize(formDesign);
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child != StatusBar1 && !child->isWindow())
            child->setParent(form); // keeps its place, and its visibility once the form shows
    auto *scroll = new QScrollArea(this);
    scroll->setGeometry(QRect(QPoint(0, 0), formDesign));
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop of its own; it follows the focus
    scroll->setWidgetResizable(true);
    scroll->setWidget(form);
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    auto *window = new Anchors(this, size());
    window->anchor(scroll, Anchors::Left | Anchors::Top | Anchors::Right | Anchors::Bottom);
    window->anchor(StatusBar1, Anchors::Left | Anchors::Right | Anchors::Bottom);
    anchorControls(form, formDesign);
    // The window itself may be as small as a panel PC's screen leaves it.
    setMinimumSize(SmallestSize);
}

void TQuarvel::anchorControls(QWidget *form, QSize formDesign)
{
    auto *anchors = new Anchors(form, formDesign);
    anchors->anchor(mmInput, Anchors::Left | Anchors::Top | Anchors::Right | Anchors::Bottom);
    for (QWidget *w : std::initializer_list<QWidget *>{led1, led2, led3, led4, lblLed1, lblLed2, lblLed3, lblLed5})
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
}

void TQuarvel::connectLink()
{
    connect(lamps, &Lamps::staleChanged, this, &TQuarvel::updateLinkState);
    // Shown the way the desktop asks for a look (the taskbar entry flashes, the window is marked
    // as demanding attention) while the window is not the active one, until it is again.
    connect(lamps, &Lamps::attentionNeeded, new Attention(*this), &Attention::ask);
    // The keeper tells of every change of the link, once, after its own part in it.
    connect(linkKeeper, &LinkKeeper::stateChanged, this, &TQuarvel::linkStateChanged);
    // A send the device did not take whole: the status bar says how much went out.
    connect(ComPort1, &TComPort::writeReported, this, &TQuarvel::updateLinkState);
    // The same adapter back under a new node: the list shows the name now in use.
    connect(linkKeeper, &LinkKeeper::portRenamed, this, [this] { ActComPort1->setComPort(ComPort1); });
    // Back from an outage, the device is asked at once rather than up to a cycle later; the
    // cycle starts again from this poll.
    connect(linkKeeper, &LinkKeeper::reopened, this, guarded([this] {
        tmrLogData->restart();
        tmrLogDataTimer();
    }));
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
}

void TQuarvel::connectControls()
{
    connect(btnSend, &QPushButton::clicked, this, guarded([this] { btnSendOutput(); }));
    connect(btnDeleteInput, &QPushButton::clicked, this, guarded([this] { btnDeleteInputClick(); }));
    connect(btnFile, &QToolButton::clicked, this, guarded([this] { btnFileClick(); }));
    connect(ActComPort1, &TComComboBox::Change, this, guarded([this] { ActComPort1Change(); }));
    connect(tmrLogData, &TTimer::timeout, this, guarded([this] { tmrLogDataTimer(); }));
    // Without polls nothing is waited for, so nothing is late.
    connect(chkbxLogdata, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            lamps->pollingStopped();
    });
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{btnSend, btnDeleteInput, btnFile})
        EnterPressesButton::install(button);
    OutputFieldKeys::install(edtOutput, &m_commandHistory, [this](QChar &key) { edtOutputKeyPress(key); });
    CycleFieldFilter::install(edtLogCyle, [this](QChar &key) { edtLogCyleKeyPress(key); });
    onExit(edtLogCyle, [this] { edtLogCyleExit(); });
    onExit(edtLogfilename, [this] { edtLogfilenameExit(); });
    KeyRepeatGuard::install();
}

void TQuarvel::connectLog()
{
    m_logControl.shown = [this](const LoggingPart &state) {
        lblLogState->setText(state.part.text, state.part.elidable);
        lblLogState->setToolTip(plainToolTip(state.toolTip));
    };
    // Every orderly end passes here (the window closed, a signal to end, the Windows session
    // ending, after which the system ends the process without unwinding): a long record still
    // open is taken back out of the log, so that the next run does not glue onto it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { logWriter.finish(); });
    connect(chkbxSaveLog, &QCheckBox::toggled, this, [this](bool on) { m_logControl.saveLogToggled(on); });
}
