/*
 * Holds what the break shows now, so that any cover can be given it later. setPicture and
 * setNotice each replace the other's state, and showOn reads it, using pictureFor to match the
 * cover's screen.
 */
#include "show/OnScreen.h"

#include "show/ScreenCover.h"
#include "show/ShowJob.h"

QString OnScreen::noticeTitle()
{
    return QStringLiteral("No Image File!!");
}

QString OnScreen::noticeDetailFor(PreparedPicture::Kind why)
{
    if (why == PreparedPicture::Kind::FolderMissing)
        return QStringLiteral("The picture folder %1 does not exist. "
                              "Choose another picture folder in Settings (tray icon menu).");
    // Every kind but FolderMissing gets this line. The %1 stays unfilled here: PictureView puts
    // the folder in, shortened to fit.
    return QStringLiteral("No JPEG pictures in %1 or its subfolders. "
                          "Choose another picture folder in Settings (tray icon menu).");
}

void OnScreen::setPicture(const PreparedPicture &picture)
{
    m_showing = Showing::Picture;
    m_noticeDetail.clear();
    // Only the size and the screens' pictures are carried over, so m_picture.kind stays Cancelled
    // even while a picture shows.
    m_picture = PreparedPicture{};
    m_picture.uprightSize = picture.uprightSize;
    m_picture.screens = picture.screens;
}

void OnScreen::setNotice(const QString &detail)
{
    m_showing = Showing::Notice;
    m_noticeDetail = detail;
    m_picture = PreparedPicture{};
}

ScreenPicture OnScreen::pictureFor(const ScreenTarget &target) const
{
    if (const ScreenPicture *made = m_picture.forTarget(target))
        return *made;
    // A screen the job did not know (plugged in since): scaled here from the largest there
    // is, a rare moment worth the GUI thread's few milliseconds.
    const ScreenPicture *largest = m_picture.largest();
    // With no pictures held, largest is null and fit gets a null image.
    return ShowJob::fit(largest ? largest->image : QImage(), m_picture.uprightSize, target);
}

void OnScreen::showOn(ScreenCover &cover, const QString &folder) const
{
    if (m_showing == Showing::Picture)
        cover.showPicture(pictureFor(cover.target()));
    else if (m_showing == Showing::Notice)
        cover.showNotice(noticeTitle(), m_noticeDetail, folder);
}
