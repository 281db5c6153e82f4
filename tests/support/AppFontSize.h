#pragma once

#include <QApplication>
#include <QFont>

// The application's font at a user's point size while this lives; the font before comes back
// after, so the next test of the file starts from the usual size.
class AppFontSize
{
public:
    explicit AppFontSize(int pointSize) : m_saved(QApplication::font())
    {
        QFont font = m_saved;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
    }
    ~AppFontSize() { QApplication::setFont(m_saved); }
    AppFontSize(const AppFontSize &) = delete;
    AppFontSize &operator=(const AppFontSize &) = delete;

private:
    const QFont m_saved;
};
