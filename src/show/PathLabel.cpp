#include "show/PathLabel.h"

#include <QFontMetrics>

PathLabel::PathLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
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
