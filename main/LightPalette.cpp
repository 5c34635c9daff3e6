#include "LightPalette.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {

// Fusion outlines a control in its Window colour darkened by 140 %, its check boxes 10 %
// lighter than that, and a text area's frame 8 % lighter. From this grey the outlines come out
// #767676 (4.5:1 on white), #828282 for a check box (3.8:1) and #7F7F7F for the receive area
// (4:1).
const QColor ControlOutlineBase(0xA5, 0xA5, 0xA5);

QStyle *lightStyle()
{
    // One for every window, gone with the application.
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

bool isOutlinedControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

} // namespace

QPalette lightPalette()
{
    // The colours of Qt's own light look (as on a desktop without a colour scheme), with the
    // window white. Every role of every group is set, so nothing is taken from the desktop.
    const QColor window(Qt::white);
    const QColor button(0xEF, 0xEF, 0xEF);
    const QColor light = button.lighter(150);
    const QColor mid = button.darker(130);
    const QColor dark = button.darker(150);
    const QColor text(Qt::black);
    const QColor base(Qt::white);

    QPalette p(text, window, light, dark, mid, text, base);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::Midlight, mid.lighter(110));
    p.setColor(QPalette::Shadow, dark.darker(135));
    p.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
    // White on it: 6.6:1, and still over 4.5:1 on the lighter shade Fusion paints the hovered
    // entry of the opened Interface list with (the former 0072CC gave 4.2:1 there).
    p.setColor(QPalette::Highlight, QColor(0x00, 0x5F, 0xAD));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x00, 0x00, 0xFF));
    p.setColor(QPalette::LinkVisited, QColor(0xFF, 0x00, 0xFF));
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC));
    p.setColor(QPalette::ToolTipText, Qt::black);
    QColor placeholder = text;
    placeholder.setAlpha(128);
    p.setColor(QPalette::PlaceholderText, placeholder);

    const QColor disabledText(0xBE, 0xBE, 0xBE);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, button);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x91, 0x91, 0x91));
    p.setColor(QPalette::Disabled, QPalette::Shadow, dark.darker(135).lighter(150));
    return p;
}

void applyLightLook(QWidget *window)
{
    window->setPalette(lightPalette());
    QStyle *style = lightStyle();
    window->setStyle(style);
    // A style set on a widget does not pass to its children.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        w->setStyle(style);
        if (isOutlinedControl(w)) {
            QPalette p = w->palette(); // keeps what a control has set for itself
            p.setColor(QPalette::Window, ControlOutlineBase);
            w->setPalette(p);
        }
    }
}
