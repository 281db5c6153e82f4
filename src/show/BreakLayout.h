#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the break window's controls go. The window was drawn at 96 dots per inch: gauge at
// (10, 5) 150 x 17, Close at (165, 2) 51 x 25, the name label 5 from the left and 20 above the
// bottom. On a screen of another logical DPI every figure is scaled by DPI / 96, and no control
// is ever smaller than its text needs at the font it really has (a user's larger font, a
// fallback font): the sizes the widgets ask for come in as hints and win over the scaled ones.
// Plain arithmetic, so that it can be checked without a window.
struct BreakLayout
{
    struct Input
    {
        qreal scale = 1;    // the screen's logical DPI / 96
        QSize screen;       // logical size of the area the window covers
        QSize gaugeHint;    // what the gauge needs to show its widest text
        QSize closeHint;    // what the Close button needs for its caption
        int labelHeight = 0; // one line of the name label at its font
    };

    QRect gauge;
    QRect close;
    QPoint label;          // top left of the name label
    int labelWidth = 0;    // the widest the label may be: the screen less a margin each side

    static BreakLayout compute(const Input &input);
    // DPI / 96; a screen that reports nothing sensible counts as 96.
    static qreal scaleFor(qreal logicalDpi);
};
