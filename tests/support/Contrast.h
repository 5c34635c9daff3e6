#pragma once

// Colours as they are painted: WCAG contrast between what a control draws and what lies
// behind it, read from a grabbed image.

#include <QHash>
#include <QImage>
#include <QList>
#include <QRegion>
#include <QRgb>

#include <algorithm>
#include <cmath>

namespace Contrast {

// Relative luminance and contrast ratio as the WCAG define them.
inline double luminance(QRgb rgb)
{
    const auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

inline double ratio(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How many pixels of each colour an image has, inside `where` (all of it when empty).
class Colours
{
public:
    explicit Colours(const QImage &image, const QRegion &where = QRegion())
    {
        const QRect all = image.rect();
        for (const QRect &r : where.isEmpty() ? QRegion(all) : where & all)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    ++m_counts[image.pixel(x, y) | 0xFF000000];
    }

    // The colour most of the area is painted in.
    QRgb mostCommon() const
    {
        QRgb best = 0;
        int most = -1;
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                best = it.key();
            }
        return best;
    }

    // The colour of the marks drawn on `background`: the `minPixels`-th strongest pixel in
    // contrast to it. A glyph's stem or a frame's line covers many pixels; a lone dark pixel
    // never passes for the text, while anti-aliased curves (whose pixels are each of a shade
    // of their own) still count by their darkest few.
    QRgb strongestAgainst(QRgb background, int minPixels = 4) const
    {
        QList<QRgb> colours = m_counts.keys();
        std::sort(colours.begin(), colours.end(), [background](QRgb a, QRgb b) {
            return ratio(a, background) > ratio(b, background);
        });
        int seen = 0;
        for (QRgb colour : colours)
            if ((seen += m_counts.value(colour)) >= minPixels)
                return colour;
        return background;
    }

private:
    QHash<QRgb, int> m_counts;
};

// A frame `width` pixels wide along the inside of `rect`.
inline QRegion band(const QRect &rect, int width)
{
    return QRegion(rect) - QRegion(rect.adjusted(width, width, -width, -width));
}

} // namespace Contrast
