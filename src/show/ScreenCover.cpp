#include "show/ScreenCover.h"

#include "core/breaks/TimeLeft.h"
#include "show/FullScreen.h"
#include "show/PictureView.h"

#include <QCloseEvent>
#include <QLabel>

namespace {
// The time left reads as about 15 points of text at 96 dpi. A pixel size is set and scaled by
// hand, so that the screen's own logical DPI decides and not the screen the label was made on.
constexpr qreal TimeLeftPixels = 20.0;
} // namespace

ScreenCover::ScreenCover(QScreen *screen, CaptionBand::Style band, QWidget *parent)
    : QWidget(parent,
              Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool
                  | Qt::WindowDoesNotAcceptFocus),
      m_screen(screen),
      m_target(ScreenTarget::of(screen)),
      m_geometry(screen ? screen->geometry() : QRect())
{
    setObjectName(QStringLiteral("screenCover"));
    setWindowTitle(QStringLiteral("frmImgViewer"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setGeometry(m_geometry);

    m_photo = new PictureView(this);
    m_photo->setObjectName(QStringLiteral("imgPhoto"));
    m_photo->setGeometry(0, 0, 0, 0);

    m_timeLeft = new QLabel(this);
    m_timeLeft->setObjectName(QStringLiteral("labTimeLeft"));
    m_timeLeft->setTextFormat(Qt::PlainText);
    m_timeLeft->setAutoFillBackground(true);
    QFont font = m_timeLeft->font();
    const qreal dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    font.setPixelSize(qMax(1, qRound(TimeLeftPixels * dpi / 96.0)));
    m_timeLeft->setFont(font);
    m_timeLeft->move(qRound(10 * dpi / 96.0), qRound(5 * dpi / 96.0));

    m_scale = BreakLayout::scaleFor(dpi);
    m_band = new CaptionBand(band, this);
    m_band->setScale(m_scale);
    placeBand();
}

void ScreenCover::placeBand()
{
    // Below the time left, however tall the font made it.
    const int top = m_timeLeft->y() + m_timeLeft->sizeHint().height() + qRound(8 * m_scale);
    m_band->place(BreakLayout::bandAt(top, width(), m_scale, m_band->captionHeight(),
                                      m_band->noteHeight()));
}

bool ScreenCover::fitsScreen() const
{
    return m_screen && m_screen->geometry() == m_geometry
        && ScreenTarget::of(m_screen) == m_target;
}

void ScreenCover::cover()
{
    FullScreen::showOn(this, m_screen);
}

void ScreenCover::showPicture(const ScreenPicture &picture)
{
    m_photo->setPicture(picture.image);
    m_photo->setGeometry(picture.placement);
}

void ScreenCover::showNotice(const QString &text, const QString &detail, const QString &folder)
{
    m_photo->setNotice(text, m_target.logicalSize, detail, folder);
    m_photo->setGeometry(rect());
}

bool ScreenCover::showsNotice() const
{
    return m_photo->showsNotice();
}

void ScreenCover::setSecondsLeft(qint64 seconds)
{
    m_timeLeft->setText(TimeLeft::text(seconds));
    m_timeLeft->adjustSize();
    m_band->setSecondsLeft(seconds);
}

void ScreenCover::dismiss()
{
    m_dismissed = true;
    hide();
}

void ScreenCover::closeEvent(QCloseEvent *event)
{
    if (!m_dismissed)
        Q_EMIT closeRequested();
    // Closed only when that ended the show (dismiss()): a strict break's cover stays.
    event->setAccepted(m_dismissed);
}

void ScreenCover::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_photo->showsNotice())
        m_photo->setGeometry(rect());
    placeBand();
}
