#include "Controls.h"

#include "status/ErrorReport.h"

#include <QEvent>
#include <QFocusEvent>
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <utility>

ControlFilter::ControlFilter(QWidget *control) : QObject(control), m_control(control)
{
    control->installEventFilter(this);
}

bool ControlFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_control)
        return false;
    bool taken = false;
    runGuarded([&] { taken = filter(event); });
    return taken;
}

namespace {

// Watches one control for the focus leaving it.
class ExitWatch : public ControlFilter
{
public:
    ExitWatch(QWidget *control, std::function<void()> handler) : ControlFilter(control), m_handler(std::move(handler)) {}

protected:
    bool filter(QEvent *event) override
    {
        if (event->type() != QEvent::FocusOut)
            return false;
        // Focus moving to another control of this window, not the window losing activation.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // The control has not handled its own FocusOut yet, so the handler still finds a field's
        // selection in place.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_handler();
        return false;
    }

private:
    std::function<void()> m_handler;
};

// Passes a caption's mouse presses and releases on to its check box.
class CaptionClick : public ControlFilter
{
public:
    CaptionClick(QLabel *caption, QAbstractButton *box) : ControlFilter(caption), m_caption(caption), m_box(box) {}

protected:
    bool filter(QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
            return false;
        if (!m_box || !m_box->isEnabled())
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool onCaption = m_caption->rect().contains(mouse->position().toPoint());
        if (type != QEvent::MouseButtonRelease && (m_box->focusPolicy() & Qt::ClickFocus))
            m_box->setFocus(Qt::MouseFocusReason);
        // A button clicks only when the release lands inside it. Qt sends the release to the
        // pressed caption even after the mouse has moved off, and (-1, -1) lies outside the box,
        // so dragging away cancels the click.
        const QPointF at = onCaption ? QRectF(m_box->rect()).center() : QPointF(-1, -1);
        // The second press of two quick clicks arrives as a double-click; sent as a plain press,
        // it pairs with its own release.
        QMouseEvent forwarded(type == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : type, at,
                              m_box->mapToGlobal(at), mouse->button(), mouse->buttons(), mouse->modifiers(),
                              mouse->pointingDevice());
        QCoreApplication::sendEvent(m_box, &forwarded);
        return true;
    }

private:
    QLabel *m_caption;
    // The caption owns the filter, so the box may go first; this then turns null and filter()
    // leaves the event alone.
    QPointer<QAbstractButton> m_box;
};

} // namespace

void captionClicks(QLabel *caption, QAbstractButton *box)
{
    new CaptionClick(caption, box);
}

QFont pixelFont(const QString &family, int px, bool bold)
{
    QFont font(family);
    font.setPixelSize(px);
    font.setBold(bold);
    return font;
}

QFont arial(int px, bool bold)
{
    return pixelFont(QStringLiteral("Arial"), px, bold);
}

void keepDesignPixels(QWidget *form)
{
    constexpr qreal designDpi = 96;
    QList<QWidget *> widgets = form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    widgets.prepend(form); // first: the controls' fonts that set no size take its size
    for (QWidget *w : std::as_const(widgets)) {
        QFont font = w->font();
        if (!w->testAttribute(Qt::WA_SetFont) || font.pixelSize() > 0)
            continue;
        font.setPixelSize(qRound(font.pointSizeF() * designDpi / 72));
        w->setFont(font);
    }
}

void sizeToText(QLabel *caption)
{
    caption->resize(std::max(caption->width(), caption->sizeHint().width()), caption->height());
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h, const QFont &font)
{
    auto *l = place(new QLabel(text, parent), x, y, w, h, font);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sizeToText(l);
    return l;
}

void captionFor(QLabel *caption, QWidget *control)
{
    caption->setBuddy(control);
    control->setAccessibleName(caption->text());
}

void onExit(QWidget *control, std::function<void()> handler)
{
    new ExitWatch(control, std::move(handler));
}

void TCheckBox::mouseReleaseEvent(QMouseEvent *event)
{
    QCheckBox::mouseReleaseEvent(event);
    // The tick is already updated here. A release off the box also calls this, with the tick
    // unchanged.
    if (OnMouseUp)
        runGuarded(OnMouseUp);
}

void TEdit::focusOutEvent(QFocusEvent *event)
{
    // Read before the base class drops the selection; without one, start is -1 and nothing is
    // restored.
    const int start = selectionStart();
    const int length = selectionLength();
    const bool cursorAtStart = cursorPosition() == start;
    QLineEdit::focusOutEvent(event);
    // A negative length puts the cursor at the left end: start 2, length 3 with the cursor at 2
    // comes back as setSelection(5, -3).
    if (!HideSelection && start >= 0 && !hasSelectedText())
        setSelection(cursorAtStart ? start + length : start, cursorAtStart ? -length : length);
}
