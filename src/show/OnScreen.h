#pragma once

#include "show/PreparedPicture.h"
#include "show/ScreenPicture.h"

#include <QString>

class ScreenCover;

// What a break shows now: a picture (with the picture for any screen, one plugged in since the
// picture was prepared included) or the notice that there is none. Kept apart from the windows
// so that a window made mid-break (a screen plugged in) or moved to another screen shows the
// same as the others.
class OnScreen
{
public:
    enum class Showing { Nothing, Picture, Notice };

    // The notice's headline.
    static QString noticeTitle();
    // The line under the notice when a change found no picture for reason `why`: where
    // nothing was found and what to do about it, "%1" standing for the folder.
    static QString noticeDetailFor(PreparedPicture::Kind why);

    // `picture` (prepared for the screens its job knew) is on screen now.
    void setPicture(const PreparedPicture &picture);
    // The notice is on screen now, `detail` under it ("%1" standing for the picture folder);
    // the pictures shown so far can be large, so they go now.
    void setNotice(const QString &detail);

    Showing showing() const { return m_showing; }
    const QString &noticeDetail() const { return m_noticeDetail; }

    // The picture on screen as `target` shows it: the one its job made, or for a screen the
    // job did not know, scaled here from the largest there is.
    ScreenPicture pictureFor(const ScreenTarget &target) const;

    // `cover` shows what is on screen now; `folder` is the picture folder as the notice says it.
    void showOn(ScreenCover &cover, const QString &folder) const;

private:
    Showing m_showing = Showing::Nothing;
    QString m_noticeDetail;
    PreparedPicture m_picture;
};
