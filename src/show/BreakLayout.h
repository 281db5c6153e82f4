#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the break window's controls go. The window was drawn at 96 dots per inch: gauge at
// (10, 5) 150 x 17, Close at (165, 2) 51 x 25, the name label 5 from the left and 20 above the
// bottom. On a screen of another logical DPI every figure is scaled by DPI / 96, and no control
// is ever smaller than its text needs at the font it really has (a user's larger font, a
// fallback font): the sizes the widgets ask for come in as hints and win over the scaled ones.
//
// Over the picture, below that row, a band across the whole screen may carry the caption line
// ("Break · 1:23 left") and, in a short break, its one line of advice; and a "Postpone" button
// may stand right of Close, as tall as Close. Only what is asked for gets room: a line of
// height 0 is not there, an empty hint means no button.
// Plain arithmetic, so that it can be checked without a window.
struct BreakLayout
{
    // The band and its lines; all null when it has no line.
    struct Band
    {
        QRect band;
        QRect caption;
        QRect note;
    };

    struct Input
    {
        qreal scale = 1;    // the screen's logical DPI / 96
        QSize screen;       // logical size of the area the window covers
        QSize gaugeHint;    // what the gauge needs to show its widest text
        QSize closeHint;    // what the Close button needs for its caption
        int labelHeight = 0; // one line of the name label at its font
        QSize postponeHint;  // what the Postpone button needs; empty: no button
        int captionHeight = 0; // the caption line at its font; 0: no caption
        int noteHeight = 0;    // the short break's line at its font; 0: none
    };

    QRect gauge;
    QRect close;
    QPoint label;          // top left of the name label
    int labelWidth = 0;    // the widest the label may be: the screen less a margin each side
    QRect postpone;        // null without the button
    Band band;

    static BreakLayout compute(const Input &input);
    // The band for a screen `width` wide, its top at `top`: the caption line first, then the
    // note, each as wide as the screen less a margin. A cover of another screen places its own
    // band with it, below its time left.
    static Band bandAt(int top, int width, qreal scale, int captionHeight, int noteHeight);
    // DPI / 96; a screen that reports nothing sensible counts as 96.
    static qreal scaleFor(qreal logicalDpi);
};
