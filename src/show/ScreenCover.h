#pragma once

#include "show/CaptionBand.h"
#include "show/ScreenPicture.h"

#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>

class PictureView;
class QLabel;

// What a break shows on a screen other than the primary one: the same picture as the show
// window, placed by the same rules for this screen's own area, and the time left at the
// top-left, with the band that says what the break is below it. It has no gauge and no Close button; the show window runs the break and tells
// every cover what to show. Closing a cover from outside (the window manager) asks the break
// to end, as the Close button does.
class ScreenCover : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenCover(QScreen *screen, CaptionBand::Style band = {}, QWidget *parent = nullptr);

    QScreen *targetScreen() const { return m_screen; }
    // The screen as this cover was made for it.
    const ScreenTarget &target() const { return m_target; }
    // Still fits its screen: the screen is there with the geometry and ratio it had.
    bool fitsScreen() const;

    // Puts the cover full-screen on its screen.
    void cover();
    void showPicture(const ScreenPicture &picture);
    // The no-picture notice, with the line below it that names the folder searched.
    void showNotice(const QString &text, const QString &detail = {}, const QString &folder = {});
    bool showsNotice() const;
    void setSecondsLeft(qint64 seconds);

    PictureView *pictureView() const { return m_photo; }
    CaptionBand *band() const { return m_band; }

    // The show ended: hidden without asking it to end again.
    void dismiss();

Q_SIGNALS:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBand();

    QPointer<QScreen> m_screen;
    ScreenTarget m_target;
    QRect m_geometry;
    PictureView *m_photo = nullptr;
    QLabel *m_timeLeft = nullptr;
    CaptionBand *m_band = nullptr;
    qreal m_scale = 1;
    bool m_dismissed = false;
};
