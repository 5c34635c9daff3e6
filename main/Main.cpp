#include "Main.h"

#include "Anchors.h"
#include "ClockText.h"
#include "ComPrf.h"
#include "EComPort.h"
#include "ErrorReport.h"
#include "FormLogic.h"
#include "KeyRepeatGuard.h"
#include "LightPalette.h"
#include "LinkKeeper.h"
#include "LinkNotice.h"
#include "ReceiveArea.h"
#include "TComComboBox.h"
#include "TComPort.h"
#include "TShape.h"
#include "TTimer.h"

#include <QAbstractItemView>
#include <QBitmap>
#include <QDateTime>
#include <QDir>
#include <QCheckBox>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegion>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolButton>

#include <utility>

namespace {

const QColor LampOff(0xFF, 0xFF, 0xFF); // white, which a TShape takes for off
const QColor LampOn(0x00, 0xFF, 0x00);
const QColor AlarmOn(0xFF, 0x00, 0x00);

// The receive area keeps this many lines; the log file keeps every record.
constexpr int MaxShownLines = 10000;

// The lamps are drawn at most this often while a flood comes in: one frame of the screen.
constexpr int LampFrameMs = 16;
// A read at least this long means the sender is ahead of us. (A serial line at the shaker's
// speed delivers a few bytes per read; a read of a pseudo-terminal returns at most 4 KiB.)
constexpr int FloodReadBytes = 1024;

QFont pixelFont(const QString &family, int px, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(px);
    font.setBold(bold);
    return font;
}

QFont arial(int px, bool bold = false)
{
    return pixelFont(QStringLiteral("Arial"), px, bold);
}

template <typename W>
W *place(W *widget, int x, int y, int w, int h, const QFont &font = QFont())
{
    widget->setGeometry(x, y, w, h);
    if (font != QFont())
        widget->setFont(font);
    return widget;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h, const QFont &font)
{
    auto *l = place(new QLabel(text, parent), x, y, w, h, font);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Captions size themselves to their text, as the layout assumes; the given width is the
    // least they take, so a wider substitute font never cuts a caption short.
    l->resize(std::max(w, l->sizeHint().width()), h);
    return l;
}

// The caption names the control beside it for a screen reader, and is found as its label.
void captionFor(QLabel *caption, QWidget *control)
{
    caption->setBuddy(control);
    control->setAccessibleName(caption->text());
}

// The check box reports the release of any mouse button pressed on it, after the click has
// had its effect on the tick.
class TCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;
    std::function<void()> OnMouseUp;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QCheckBox::mouseReleaseEvent(event);
        if (OnMouseUp)
            runGuarded(OnMouseUp);
    }
};

// A one-line field whose selection can stay visible when the focus leaves it (QLineEdit always
// drops it then).
class TEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    bool HideSelection = true;

protected:
    void focusOutEvent(QFocusEvent *event) override
    {
        const int start = selectionStart();
        const int length = selectionLength();
        const bool cursorAtStart = cursorPosition() == start;
        QLineEdit::focusOutEvent(event);
        if (!HideSelection && start >= 0 && !hasSelectedText())
            setSelection(cursorAtStart ? start + length : start, cursorAtStart ? -length : length);
    }
};

// Keys that move the focus or the text cursor: no character filter may take them.
bool navigates(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// Return or the keypad's Enter, without Ctrl, Alt or Shift.
bool isEnter(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
           && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Up or Down alone (the keypad's too), which recall commands in the output field.
bool isUpOrDown(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
           && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Whether a key types its text into a field, decided as Qt's own fields decide it: Ctrl alone
// or with Shift makes a shortcut whatever character comes with it (Ctrl+V brings the control
// character 22 on X11 and Windows, a plain "v" elsewhere), and a control character types
// nothing. What counts is the character, not a modifier alone: AltGr arrives as Ctrl+Alt on
// Windows and types its character.
bool typesText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse
           || (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

} // namespace

TQuarvel::TQuarvel(QWidget *parent, const QString &portRoot) : QWidget(parent), svLogdata(this)
{
    setObjectName(QStringLiteral("Quarvel"));
    setWindowTitle(QStringLiteral("Quarvel-Control"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.png")));
    setAutoFillBackground(true);
    setPalette(lightPalette());
    setFont(arial(11));
    resize(DesignSize);

    createControls(portRoot);
    createLamps();
    createLinkNotice();
    setupLayout();
    setupTabOrder();
    connectHandlers();
    FormCreate();
}

TQuarvel::~TQuarvel()
{
    // The receive accumulator goes first, then the link is closed with the window.
    strRxBuffer.clear();
}

void TQuarvel::createControls(const QString &portRoot)
{
    createLink(portRoot);
    createStatusBar();
    createInterfaceRow(portRoot);
    createOutputRow();
    createLogCycleRow();
    createSaveLogRow();
    createFileRow();
    createInputRow();
}

void TQuarvel::createLink(const QString &portRoot)
{
    ComPort1 = new TComPort(this);
    ComPort1->setObjectName(QStringLiteral("ComPort1"));
    if (portRoot != QLatin1String("/"))
        ComPort1->setDeviceDir(QDir(portRoot).filePath(QStringLiteral("dev")));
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

void TQuarvel::createInterfaceRow(const QString &portRoot)
{
    lblInterface = label(this, "lblInterface", QStringLiteral("Interface"), 24, 29, 83, 24, arial(20, true));
    ActComPort1 = place(new TComComboBox(this), 161, 33, 145, 32, pixelFont(QStringLiteral("Tahoma"), 20));
    ActComPort1->setObjectName(QStringLiteral("ActComPort1"));
    ActComPort1->setCursor(Qt::PointingHandCursor);
    ActComPort1->setRootDir(portRoot);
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
    mmInput = place(new QPlainTextEdit(QStringLiteral("Memo1"), this), 161, 232, 812, 207,
                    pixelFont(QStringLiteral("Courier New"), 16, true));
    mmInput->setObjectName(QStringLiteral("mmInput"));
    mmInput->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmInput->setTabChangesFocus(true);
    receiveArea = new ReceiveArea(mmInput, MaxShownLines);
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
}

void TQuarvel::createLinkNotice()
{
    // In the free space right of the lamps, level with them, up to the receive area's right edge.
    linkNotice = place(new LinkNotice(linkKeeper, this), 380, 460, 593, 144);
}

void TQuarvel::setupLayout()
{
    auto *anchors = new Anchors(this, DesignSize);
    anchors->anchor(mmInput, Anchors::Left | Anchors::Top | Anchors::Right | Anchors::Bottom);
    for (QWidget *w : {static_cast<QWidget *>(led1), static_cast<QWidget *>(led2), static_cast<QWidget *>(led3),
                       static_cast<QWidget *>(led4), static_cast<QWidget *>(lblLed1), static_cast<QWidget *>(lblLed2),
                       static_cast<QWidget *>(lblLed3), static_cast<QWidget *>(lblLed5)})
        anchors->anchor(w, Anchors::Left | Anchors::Bottom);
    anchors->anchor(StatusBar1, Anchors::Left | Anchors::Right | Anchors::Bottom);
    anchors->anchor(linkNotice, Anchors::Left | Anchors::Bottom); // it goes with the lamps

    // Smaller than this, controls would overlap or be cut off: every control but the receive
    // area keeps its place or its distance from the bottom, so the window keeps the full design
    // width (the folder button is the rightmost) and gives up height only from the receive
    // area, down to a few lines.
    constexpr int fewLines = 3;
    const int receiveMin = fewLines * mmInput->fontMetrics().lineSpacing() + 2 * mmInput->frameWidth()
                           + 2 * int(mmInput->document()->documentMargin());
    const int receiveGives = mmInput->height() - std::min(receiveMin, mmInput->height());
    setMinimumSize(DesignSize.width(), DesignSize.height() - receiveGives);
}

void TQuarvel::setupTabOrder()
{
    const QList<QWidget *> order{mmInput, ActComPort1, edtOutput, btnSend, btnDeleteInput,
                                 chkbxLogdata, edtLogCyle, chkbxSaveLog, edtLogfilename, btnFile};
    btnFile->setFocusPolicy(Qt::StrongFocus); // by click as well as Tab, like the push buttons
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    order.front()->setFocus(); // the first stop has the focus when the window opens
}

void TQuarvel::connectHandlers()
{
    connect(btnSend, &QPushButton::clicked, this, guarded([this] { btnSendOutput(); }));
    connect(btnDeleteInput, &QPushButton::clicked, this, guarded([this] { btnDeleteInputClick(); }));
    connect(btnFile, &QToolButton::clicked, this, guarded([this] { btnFileClick(); }));
    connect(ActComPort1, &TComComboBox::Change, this, guarded([this] { ActComPort1Change(); }));
    connect(tmrLogData, &TTimer::timeout, this, guarded([this] { tmrLogDataTimer(); }));
    lampFrame.setSingleShot(true);
    connect(&lampFrame, &QTimer::timeout, this, [this] { drawLampsNow(); });
    connect(ComPort1, &TComPort::stateChanged, this, &TQuarvel::updateLinkState);
    connect(linkKeeper, &LinkKeeper::stateChanged, this, &TQuarvel::updateLinkState);
    // The same adapter back under a new node: the list shows the name now in use.
    connect(linkKeeper, &LinkKeeper::portRenamed, this, [this] { ActComPort1->setComPort(ComPort1); });
    // Back from an outage, the device is asked at once rather than up to a cycle later; the
    // cycle starts again from this poll.
    connect(linkKeeper, &LinkKeeper::reopened, this, guarded([this] {
        tmrLogData->restart();
        tmrLogDataTimer();
    }));
    connect(chkbxLogdata, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            showLampsStale(m_staleLamps.reset());
    });
    // A dropped line is the keeper's to report, in the status bar and the notice: the link says
    // so with a signal, never with a box, which would pile up on a flapping line and block the
    // window, STOP included.
    connect(ComPort1, &TComPort::received, this, [this](const QByteArray &bytes, bool moreWaiting) {
        runGuarded([&] { ComPort1RxChar(ComPort1, bytes, moreWaiting); });
    });
    // A failure belongs to the run of logging that met it: ticking or clearing the box starts
    // the account of lost records afresh. What keeps the chosen file from being written is no
    // account, though: ticking looks at the file again and says so at once.
    connect(chkbxSaveLog, &QCheckBox::toggled, this, [this](bool on) {
        logWriter.forget();
        if (on && !namesNoFile(svLogdata.FileName))
            logWriter.touch(svLogdata.FileName);
        updateLogState();
    });
    for (QObject *watched : std::initializer_list<QObject *>{edtOutput, edtLogCyle, edtLogfilename, btnSend,
                                                             btnDeleteInput, btnFile})
        watched->installEventFilter(this);
    KeyRepeatGuard::install();
    updateLinkState();
}

bool TQuarvel::eventFilter(QObject *watched, QEvent *event)
{
    bool consumed = false;
    runGuarded([&] { consumed = filterEvent(watched, event); });
    return consumed;
}

bool TQuarvel::filterEvent(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
            // Enter presses a focused button as Space does; Qt does that only inside dialogs.
            // Held down, it presses once: a repeat must not answer the dialog the button opened.
            if (!isEnter(keyEvent))
                return false;
            if (!keyEvent->isAutoRepeat())
                button->click();
            return true;
        }
        if (watched == edtOutput)
            return outputKeyPress(keyEvent);
        if (watched == edtLogCyle && !navigates(keyEvent) && typesText(keyEvent)) {
            const QString typed = keyEvent->text();
            const QString kept = cycleFieldKeeps(typed);
            if (kept == typed)
                return false;
            if (!kept.isEmpty()) { // one key that typed several characters, a dead key's say
                QKeyEvent keptEvent(QEvent::KeyPress, keyEvent->key(), keyEvent->modifiers(), kept);
                QCoreApplication::sendEvent(edtLogCyle, &keptEvent);
            }
            return true;
        }
    } else if (event->type() == QEvent::InputMethod && watched == edtLogCyle) {
        // Dead keys and compose sequences arrive as committed text, not as key presses. Nothing
        // is composed in a digits-only field either: a text being composed would already
        // replace the field's selection before anything is typed.
        const auto *input = static_cast<QInputMethodEvent *>(event);
        const QString kept = cycleFieldKeeps(input->commitString()).remove(QChar(8));
        if (input->preeditString().isEmpty() && kept == input->commitString())
            return false;
        if (!kept.isEmpty() || input->replacementLength() > 0) {
            QInputMethodEvent keptEvent;
            keptEvent.setCommitString(kept, input->replacementStart(), input->replacementLength());
            QCoreApplication::sendEvent(edtLogCyle, &keptEvent);
        }
        return true;
    } else if (event->type() == QEvent::FocusOut) {
        // Focus moving to another control of this window, not the window losing activation.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        if (watched == edtLogCyle)
            edtLogCyleExit();
        else if (watched == edtLogfilename)
            edtLogfilenameExit();
    }
    return false;
}

// True when the key is taken here.
bool TQuarvel::outputKeyPress(const QKeyEvent *event)
{
    if (isUpOrDown(event)) {
        const QString shown = edtOutput->text();
        const auto recalled = event->key() == Qt::Key_Up ? m_commandHistory.older(shown) : m_commandHistory.newer(shown);
        if (recalled && *recalled != shown) {
            // As an edit of the field, so Ctrl+Z brings back what it held.
            edtOutput->selectAll();
            edtOutput->insert(*recalled);
        }
        return true;
    }
    if (navigates(event))
        return false;
    // Every character a key brings counts, control characters too, as with a key-press
    // handler of old.
    const QString typed = event->text();
    if (typed.isEmpty() || typed.front().unicode() == 0x7F)
        return false;
    QChar key = typed.front();
    // A held Enter sends once, as the Send button it stands for does: a command is not
    // repeated to the device for as long as a key happens to stay down.
    if (event->isAutoRepeat() && key.unicode() == 13)
        return true;
    edtOutputKeyPress(key);
    return key.isNull();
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
    linkKeeper->operatorActed(QStringLiteral("the operator sent"));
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
    QList<LineFormat::RxText> texts;
    LineFormat::frameChunk(strRxBuffer, chunk, texts);
    if (texts.isEmpty())
        return;
    // One update of the view, one log write and one lamp update per received batch: a flood
    // of records must not cost a repaint or a file open per record.
    // Lamps first: they are what the operator must never see late.
    setLamps(texts);
    drawLamps(chunk.size() >= FloodReadBytes || moreWaiting);
    DoLog(texts);
    showTexts(texts);
}

void TQuarvel::showTexts(const QList<LineFormat::RxText> &texts)
{
    receiveArea->addLines(texts);
}

void TQuarvel::setLamps(const QList<LineFormat::RxText> &texts)
{
    // Only a whole line (ended by LF) sets the lamps, read as a whole even when it came in
    // pieces: a piece of a long line can look like a record that the line is not.
    LineFormat::StatusScan carried = std::exchange(m_openLine, {});
    qsizetype wholeEnd = texts.size();
    while (wholeEnd > 0 && !texts[wholeEnd - 1].endedByLf)
        --wholeEnd;
    if (wholeEnd == 0)
        m_openLine = carried; // no line ended here: the pieces go on the one still open
    for (qsizetype i = wholeEnd; i < texts.size(); ++i)
        m_openLine.feed(texts[i].text);

    // Record by record the lamps would end at the last status record, so that is the one read.
    for (qsizetype last = wholeEnd - 1; last >= 0;) {
        qsizetype first = last;
        while (first > 0 && !texts[first - 1].endedByLf)
            --first;
        LineFormat::StatusScan line = first == 0 ? carried : LineFormat::StatusScan{};
        for (qsizetype i = first; i <= last; ++i)
            line.feed(texts[i].text);
        if (line.isStatusRecord()) {
            const LineFormat::StatusFlags flags = line.flags();
            showLampsStale(m_staleLamps.statusRecord(QDateTime::currentDateTime()));
            led2->setBrushColor(flags.inMotion ? LampOn : LampOff, false);
            led4->setBrushColor(flags.programActive ? LampOn : LampOff, false);
            led1->setBrushColor(flags.alarm ? AlarmOn : LampOff, false);
            led3->setBrushColor(flags.ready ? LampOn : LampOff, false);
            return;
        }
        last = first - 1;
    }
}

void TQuarvel::drawLamps(bool flood)
{
    // An idle line or a poll answer is drawn at once, before the log and the receive area get
    // their turn. In a flood, drawing per read would put thousands of frames a second on the
    // screen that nobody can see; the colours themselves are already right, and the last one
    // is drawn at the latest one frame later.
    if (!flood)
        drawLampsNow(true);
    else if (!lampsDrawn.isValid() || lampsDrawn.elapsed() >= LampFrameMs)
        drawLampsNow();
    else if (!lampFrame.isActive())
        lampFrame.start(int(LampFrameMs - lampsDrawn.elapsed()));
}

void TQuarvel::drawLampsNow(bool onScreenAtOnce)
{
    lampFrame.stop();
    const std::initializer_list<TShape *> lamps{led1, led2, led3, led4};
    if (onScreenAtOnce) {
        // One paint of the changed lamps' boxes, on the screen before this handler goes on.
        QRegion changed;
        for (TShape *lamp : lamps)
            if (lamp->drawPending())
                changed += lamp->geometry();
        if (!changed.isEmpty())
            repaint(changed);
    }
    for (TShape *lamp : lamps)
        lamp->drawIfChanged(); // what is left: a repaint in the next pass of the event loop
    lampsDrawn.start();
}

void TQuarvel::DoLog(const QList<LineFormat::RxText> &texts)
{
    // The writer sees every batch, logged or not, so that it always knows where a long record
    // ends. No box here: a modal box per record would pile up while the device keeps sending.
    // The status bar says what is wrong until a record gets through again.
    const QString fileName = svLogdata.FileName;
    const bool logging = chkbxSaveLog->isChecked() && !namesNoFile(fileName);
    logWriter.write(logging ? fileName : QString(), texts);
    if (logging)
        updateLogState();
}

void TQuarvel::SaveLogCSV()
{
    svLogdata.Title = windowTitle();
    svLogdata.Filter = QStringLiteral("CSV Logdaten (*.csv)|*.csv|Any file (*.*)|*.*");
    svLogdata.DefaultExt = QStringLiteral("csv");
    // A folder typed in File proposes no name (".csv" alone would be a hidden nameless file),
    // but the dialog opens there, whether or not the focus left the field first.
    const QString field = edtLogfilename->text();
    if (!field.isEmpty() && namesNoFile(field))
        edtLogfilenameExit();
    if (svLogdata.Execute(proposedLogName(field))) {
        logWriter.forget(); // what the old file's failure said is not this file's
        logWriter.touch(svLogdata.FileName);
        edtLogfilename->setText(svLogdata.FileName);
    }
    // A ticked box with nowhere to write would look like logging while nothing is kept.
    if (chkbxSaveLog->isChecked() && namesNoFile(svLogdata.FileName))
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
    if (!(chkbxLogdata->isChecked() && ComPort1->Connected())) {
        showLampsStale(m_staleLamps.reset());
        return;
    }
    showLampsStale(m_staleLamps.pollDue(QDateTime::currentDateTime()));
    SendCommand(*ComPort1, QStringLiteral("GetLog"));
}

void TQuarvel::edtLogCyleKeyPress(QChar &Key)
{
    const char16_t c = Key.unicode();
    if (!(c == 8 || c == u'.' || (c >= u'0' && c <= u'9')))
        Key = QChar(0);
}

QString TQuarvel::cycleFieldKeeps(const QString &typed)
{
    // What the key-press handler lets through, and of that what the field takes: digits and
    // backspace.
    QString kept;
    for (QChar c : typed) {
        edtLogCyleKeyPress(c);
        if ((c >= u'0' && c <= u'9') || c.unicode() == 8)
            kept += c;
    }
    return kept;
}

void TQuarvel::edtLogCyleExit()
{
    tmrLogData->setInterval(logCycleIntervalMs(strToInt(edtLogCyle->text())));
}

void TQuarvel::ActComPort1Change()
{
    const QString name = ActComPort1->Text();
    if (name != ComPort1->Port())
        linkKeeper->operatorActed(QStringLiteral("the operator chose %1").arg(name));
    ComPort1->setPort(name);
}

void TQuarvel::updateLinkState()
{
    // A closed link waits for no answer, so its lamps are not late: they are just old.
    if (!ComPort1->Connected() && m_staleLamps.reset()) {
        for (TShape *lamp : {led1, led2, led3, led4})
            lamp->setStale(false);
    }
    QString text = linkKeeper->stateText();
    if (m_staleLamps.isStale())
        text += QStringLiteral(" · No status record since %1").arg(clockText(m_staleLamps.since()));
    // Too long for its half, the error's message gives way first (it is whole in the error box
    // and the tooltip), so that what follows it stays in view: what it means and the way out,
    // the drops, the stale lamps. Without one, a long port name gives way.
    const QString error = ComPort1->lastError();
    lblLinkState->setText(text, error.isEmpty() || !text.contains(error) ? ComPort1->Port() : error);
}

void TQuarvel::updateLogState()
{
    if (chkbxSaveLog->isChecked() && namesNoFile(svLogdata.FileName))
        lblLogState->setText(QStringLiteral("Save Logdata is on, but no log file is chosen: use the folder button"));
    else
        lblLogState->setText(logWriter.stateText(), svLogdata.FileName);
}

// Called with whether the stale mark has just come or gone.
void TQuarvel::showLampsStale(bool changed)
{
    if (!changed)
        return;
    for (TShape *lamp : {led1, led2, led3, led4})
        lamp->setStale(m_staleLamps.isStale(), m_staleLamps.since());
    updateLinkState();
}
