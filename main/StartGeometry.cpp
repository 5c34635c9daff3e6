#include "StartGeometry.h"

#include <QEvent>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

QMargins frameOf(const QWidget &window)
{
    return window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
}

void place(QWidget &window, const QSize &wanted)
{
    const QScreen *screen = window.screen();
    if (!screen)
        return;
    window.setGeometry(startGeometry(wanted, window.minimumSize(), frameOf(window), screen->availableGeometry()));
}

// A desktop puts its frame round a window only once it shows it, and says how large the frame
// is only then, sometimes a moment after the window first appears (openbox); until then the
// window was placed as if it had none. Places the window again, once, when its frame turns out
// to be another, or gives up after a few seconds.
class PlaceWhenFramed : public QObject
{
public:
    PlaceWhenFramed(QWidget &window, const QSize &wanted)
        : QObject(&window), m_window(window), m_wanted(wanted), m_assumed(frameOf(window))
    {
        window.windowHandle()->installEventFilter(this);
        QTimer::singleShot(GiveUpMs, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize)
            && static_cast<QWindow *>(watched)->isExposed() && frameOf(m_window) != m_assumed) {
            watched->removeEventFilter(this);
            place(m_window, m_wanted);
            deleteLater();
        }
        return false;
    }

private:
    static constexpr int GiveUpMs = 5000;
    QWidget &m_window;
    QSize m_wanted;
    QMargins m_assumed;
};

} // namespace

QRect startGeometry(const QSize &wanted, const QSize &minimum, const QMargins &frame, const QRect &available)
{
    const QSize room = available.marginsRemoved(frame).size();
    const QSize size = wanted.boundedTo(room).expandedTo(minimum);
    QRect outer(QPoint(), size.grownBy(frame));
    outer.moveCenter(available.center());
    outer.moveLeft(std::max(outer.left(), available.left()));
    outer.moveTop(std::max(outer.top(), available.top()));
    return outer.marginsRemoved(frame);
}

void showOnScreen(QWidget &window)
{
    const QSize wanted = window.size();
    window.show();
    place(window, wanted);
    if (window.windowHandle() && !window.windowHandle()->isExposed())
        new PlaceWhenFramed(window, wanted);
}
