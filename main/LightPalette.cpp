#include "LightPalette.h"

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
    p.setColor(QPalette::Highlight, QColor(0x00, 0x78, 0xD7)); // white on it stays readable (4.5:1)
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
