#pragma once

#include <QLabel>
#include <QPoint>
#include <QString>

// A label for a path or a message on a screen of any width. A path that runs off the screen
// cannot be read: a text too wide for the label's room gives way in its middle, so that where
// it starts and the file's name stay in sight. The tooltip and the accessible name keep the
// whole text. Text is never markup: file names are shown as they are. It is the break window's
// small label: 8-point text on its own background.
class PathLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PathLabel(const QString &text, QWidget *parent = nullptr);

    // Shows `text`, shortened to the room the label has.
    void showWhole(const QString &text);
    // The label's place and the width it may take; its text is shortened again to fit.
    void place(const QPoint &at, int width);

private:
    void fit();

    QString m_whole; // before shortening; empty: the label keeps the text it was built with
    QPoint m_at;
    int m_width = 0;
};
