#include "show/BreakLayout.h"

#include <QtMath>

namespace {

int scaled(int pixelsAt96, qreal scale)
{
    return qRound(pixelsAt96 * scale);
}

} // namespace

qreal BreakLayout::scaleFor(qreal logicalDpi)
{
    if (!(logicalDpi > 0) || !qIsFinite(logicalDpi))
        return 1;
    return logicalDpi / 96;
}

BreakLayout BreakLayout::compute(const Input &input)
{
    const qreal s = input.scale > 0 ? input.scale : 1;
    BreakLayout layout;

    layout.gauge = QRect(scaled(10, s), scaled(5, s),
                         qMax(scaled(150, s), input.gaugeHint.width()),
                         qMax(scaled(17, s), input.gaugeHint.height()));

    // The button keeps its gap to the gauge should the gauge have grown wider than drawn.
    const int closeLeft = qMax(scaled(165, s), layout.gauge.right() + 1 + scaled(5, s));
    layout.close = QRect(closeLeft, scaled(2, s),
                         qMax(scaled(51, s), input.closeHint.width()),
                         qMax(scaled(25, s), input.closeHint.height()));

    // 20 above the bottom at 96 DPI; a font taller than that still keeps the whole line on
    // the screen.
    const int left = scaled(5, s);
    const int fromBottom = qMax(scaled(20, s), input.labelHeight);
    layout.label = QPoint(left, input.screen.height() - fromBottom);
    layout.labelWidth = qMax(0, input.screen.width() - 2 * left);

    int rowBottom = qMax(layout.gauge.bottom(), layout.close.bottom());
    if (!input.postponeHint.isEmpty()) {
        // Beside Close with the gap Close keeps to the gauge; as tall as Close, so that the
        // row reads as one.
        layout.postpone = QRect(layout.close.right() + 1 + scaled(5, s), layout.close.top(),
                                qMax(scaled(51, s), input.postponeHint.width()),
                                qMax(layout.close.height(), input.postponeHint.height()));
        rowBottom = qMax(rowBottom, layout.postpone.bottom());
    }
    layout.band = bandAt(rowBottom + 1 + scaled(8, s), input.screen.width(), s,
                         input.captionHeight, input.noteHeight);
    return layout;
}

BreakLayout::Band BreakLayout::bandAt(int top, int width, qreal scale, int captionHeight,
                                      int noteHeight)
{
    const qreal s = scale > 0 ? scale : 1;
    Band band;
    if (captionHeight <= 0 && noteHeight <= 0)
        return band;
    const int padding = scaled(6, s);
    const int margin = scaled(10, s);
    const int lineWidth = qMax(0, width - 2 * margin);
    int y = top + padding;
    if (captionHeight > 0) {
        band.caption = QRect(margin, y, lineWidth, captionHeight);
        y += captionHeight + scaled(2, s);
    }
    if (noteHeight > 0) {
        band.note = QRect(margin, y, lineWidth, noteHeight);
        y += noteHeight;
    } else {
        y -= scaled(2, s);
    }
    band.band = QRect(0, top, width, y + padding - top);
    return band;
}
