#pragma once

#include "show/CaptionBand.h"

#include <QList>
#include <QObject>

#include <memory>
#include <vector>

class QScreen;
class ScreenCover;

// Which screen has which ScreenCover during a break. Every screen but the one the show window
// covers gets a cover of its own; a screen plugged in, pulled out, made primary, resized or
// rescaled gets, loses or renews its cover at the next sync(). The covers are made and kept
// here; what they show is the show window's to say.
class ScreenCovers : public QObject
{
    Q_OBJECT
public:
    // Every cover carries a band of this style.
    explicit ScreenCovers(CaptionBand::Style band, QObject *parent = nullptr);
    ~ScreenCovers() override;

    // Drops the covers whose screen is gone, is `own` now or changed its size or scale, and
    // makes one for every other screen with an area; coverMade() fills each new one before
    // it goes full-screen.
    void sync(const QScreen *own);

    QList<ScreenCover *> list() const;
    void setSecondsLeft(qint64 seconds);
    void raise();
    // The show ended: every cover hides without asking it to end again.
    void dismiss();

Q_SIGNALS:
    // The screens changed (one came, went, became primary or changed its geometry).
    void screensChanged();
    void coverMade(ScreenCover *cover);
    // A cover was closed from outside (the window manager), as the Close button would be.
    void closeRequested();

private:
    void dropStale(const QScreen *own);
    bool isCovered(const QScreen *screen) const;
    void add(QScreen *screen);

    CaptionBand::Style m_band;
    std::vector<std::unique_ptr<ScreenCover>> m_covers;
};
