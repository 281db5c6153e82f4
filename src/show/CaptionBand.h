#pragma once

#include "show/BreakLayout.h"

#include <QWidget>

class QLabel;

// The band across a break screen that says what the break is: the caption line ("Break · 1:23
// left", "Short break · 0:14 left") and, in a short break, the line of advice. It lies over the
// picture, so it darkens what is under it a little: white text reads on any picture, light or
// dark, and the picture still shows through. Its text sizes follow the screen's scale, as the
// rest of the break's controls do; where it goes is BreakLayout's to say.
class CaptionBand : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Break, Short };
    struct Style
    {
        Kind kind = Kind::Break;
        bool withCaption = true; // BreakCaption's choice
    };

    // "Break · 1:23 left", "Short break · 0:14 left".
    static QString captionText(Kind kind, qint64 secondsLeft);
    // The short break's own content, shown whether or not the caption is on.
    static QString shortBreakLine();

    // A band with neither caption nor note (the caption off in a picture break) stays hidden.
    explicit CaptionBand(Style style, QWidget *parent = nullptr);

    // Text sizes for a screen at this scale (its logical DPI / 96).
    void setScale(qreal scale);
    void setSecondsLeft(qint64 secondsLeft);
    // The heights the lines need at their fonts now; 0 for a line the band does not show.
    int captionHeight() const;
    int noteHeight() const;
    void place(const BreakLayout::Band &band);

    QString caption() const;
    QString note() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    bool m_withCaption;
    QLabel *m_caption = nullptr;
    QLabel *m_note = nullptr;
};
