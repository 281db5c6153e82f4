#include "notice/NoticeWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

NoticeWindow::NoticeWindow(QObject *parent) : BreakNotice(parent)
{
    m_window = std::make_unique<QWidget>(
        nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                     | Qt::WindowDoesNotAcceptFocus);
    m_window->setObjectName(QStringLiteral("frmBreakNotice"));
    m_window->setWindowTitle(QStringLiteral("Palvora"));
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    // A frameless window needs an edge of its own to stand out from what lies below it.
    m_window->setAutoFillBackground(true);
    m_window->setBackgroundRole(QPalette::ToolTipBase);
    m_window->setForegroundRole(QPalette::ToolTipText);

    m_line = new QLabel(m_window.get());
    m_line->setObjectName(QStringLiteral("lblNotice"));
    m_startNow = new QPushButton(startNowText(), m_window.get());
    m_startNow->setObjectName(QStringLiteral("btnStartNow"));
    m_postpone = new QPushButton(m_window.get());
    m_postpone->setObjectName(QStringLiteral("btnPostpone"));
    m_skip = new QPushButton(skipText(), m_window.get());
    m_skip->setObjectName(QStringLiteral("btnSkip"));

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {m_startNow, m_postpone, m_skip}) {
        // A click must not pull the focus here either.
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    auto *layout = new QVBoxLayout(m_window.get());
    layout->addWidget(m_line);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_startNow, &QPushButton::clicked, this, &BreakNotice::startNow);
    connect(m_postpone, &QPushButton::clicked, this, &BreakNotice::postpone);
    connect(m_skip, &QPushButton::clicked, this, &BreakNotice::skip);

    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &NoticeWindow::updateLine);
}

NoticeWindow::~NoticeWindow() = default;

void NoticeWindow::show(const Offer &offer)
{
    m_breakAt = QDeadlineTimer(qint64(qMax(offer.secondsLeft, 0)) * 1000);
    m_capText = offer.capText;
    m_shortBreak = offer.shortBreak;
    m_postpone->setText(postponeText(offer.postponeMinutes));
    m_postpone->setVisible(offer.canPostpone);
    m_skip->setVisible(offer.canSkip);
    updateLine();
    m_tick->start();
    // The size follows the words at the screen's font; the corner follows the size.
    m_window->layout()->activate();
    m_window->adjustSize();
    placeInCorner();
    m_window->show();
    m_window->raise();
}

void NoticeWindow::close()
{
    m_tick->stop();
    m_window->hide();
}

void NoticeWindow::updateLine()
{
    // Rounded up: the line reads 0:00 only when the break is there.
    const qint64 left = (m_breakAt.remainingTime() + 999) / 1000;
    m_line->setText(line(left, m_capText, m_shortBreak));
    // "10:00" to "9:59" narrows the line: the window keeps to its corner.
    if (m_window->isVisible()) {
        m_window->adjustSize();
        placeInCorner();
    }
}

void NoticeWindow::placeInCorner()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Away from the edge by a line's height, whatever the font and the screen's density.
    const int gap = m_window->fontMetrics().height();
    const QSize size = m_window->size();
    m_window->move(area.right() + 1 - gap - size.width(), area.bottom() + 1 - gap - size.height());
}
