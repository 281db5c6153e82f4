#include "show/PathLabel.h"

#include <QFontMetrics>

PathLabel::PathLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    // Readable over any picture: on its own background.
    setAutoFillBackground(true);
    // The break window's 8-point font; in points, so it grows with the screen's DPI.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    adjustSize();
}

void PathLabel::showWhole(const QString &text)
{
    m_whole = text;
    setToolTip(text);
    setAccessibleName(text);
    fit();
    show();
}

void PathLabel::place(const QPoint &at, int width)
{
    m_at = at;
    m_width = width;
    fit();
}

void PathLabel::fit()
{
    if (!m_whole.isEmpty())
        setText(fontMetrics().elidedText(m_whole, Qt::ElideMiddle, m_width));
    adjustSize();
    move(m_at);
}
