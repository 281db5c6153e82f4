#pragma once

#include "notice/BreakNotice.h"

#include <QDeadlineTimer>

#include <memory>

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

// The notice as a small window of our own, for desktops whose notification server has no
// buttons (or where there is none): in the bottom right corner of the primary screen's
// free area, above other windows, without a frame, and never taking the focus from what the
// person is typing into. The time left counts down in it.
class NoticeWindow : public BreakNotice
{
    Q_OBJECT
public:
    explicit NoticeWindow(QObject *parent = nullptr);
    ~NoticeWindow() override;

    void show(const Offer &offer) override;
    void close() override;

    // For tests: the window itself and its parts.
    QWidget *window() const { return m_window.get(); }
    QLabel *lineLabel() const { return m_line; }
    QPushButton *startNowButton() const { return m_startNow; }
    QPushButton *postponeButton() const { return m_postpone; }
    QPushButton *skipButton() const { return m_skip; }

private:
    void updateLine();
    void placeInCorner();

    std::unique_ptr<QWidget> m_window;
    QLabel *m_line = nullptr;
    QPushButton *m_startNow = nullptr;
    QPushButton *m_postpone = nullptr;
    QPushButton *m_skip = nullptr;
    QTimer *m_tick = nullptr;
    QDeadlineTimer m_breakAt;
    QString m_capText;
    bool m_shortBreak = false;
};
