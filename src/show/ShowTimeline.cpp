#include "show/ShowTimeline.h"

#include "core/PathBytes.h"
#include "show/ShowJob.h"

namespace {

// Seconds until the next change. A hand-edited value of 0 or less changes the picture every
// second; counting down from it would run past the smallest integer.
qint32 changeSeconds(qint32 configured)
{
    return qMax<qint32>(1, configured);
}

} // namespace

ShowTimeline::ShowTimeline(Length length, FolderLister lister, PositionStore::Writer writer,
                           Screens screens, QObject *parent)
    : QObject(parent),
      m_job(new ShowJob(std::move(lister), this)),
      m_store(new PositionStore(std::move(writer), this)),
      m_screens(std::move(screens)),
      // A hand-edited negative length counts as 0: the show ends on its first tick.
      m_length(qMax(0, length.showSeconds)),
      m_changeSeconds(changeSeconds(length.changeSeconds)),
      m_changeCountdown(m_changeSeconds),
      m_onePicture(length.onePicture)
{
    connect(m_job, &ShowJob::finished, this, &ShowTimeline::onJobFinished);
    connect(m_store, &PositionStore::writeFailed, this, &ShowTimeline::onStoreFailed);
}

ShowTimeline::~ShowTimeline() = default;

bool ShowTimeline::jobRunning() const
{
    return m_job->isRunning();
}

void ShowTimeline::start(const QByteArray &dirImage, const PicturePosition &position)
{
    if (m_started)
        return;
    m_started = true;
    m_dirImage = dirImage;
    m_store->setImageFolder(dirImage);
    m_store->assumeWritten(position);
    m_job->reset(dirImage, position);
    // The first job runs while the window is being shown: the screen is covered at once, and
    // the first picture follows as soon as its job is done.
    m_changeDue = true;
    launchJob();
}

void ShowTimeline::setImageFolder(const QByteArray &dirImage)
{
    // Nothing moves now: a job may be running. The next job, the next result and the next
    // change each see that the folder is no longer theirs.
    m_dirImage = dirImage;
}

void ShowTimeline::tick()
{
    if (!m_started || m_finished)
        return;
    m_elapsed = qMin(m_elapsed + 1, m_length);
    --m_changeCountdown;
    Q_EMIT ticked(secondsLeft());
    if (m_elapsed == m_length) {
        // The last second: the show ends, and no picture changes on this tick.
        stop();
        return;
    }
    if (m_onePicture) {
        // Until the one picture is on screen (the first was unreadable or gone), the next
        // is tried at each tick: soon enough for a short break, never a busy loop.
        if (!m_onePictureMade)
            changeDue();
        return;
    }
    if (m_changeCountdown <= 0) {
        m_changeCountdown = m_changeSeconds;
        changeDue();
    }
}

void ShowTimeline::changeDue()
{
    if (!m_started || m_finished || m_onePictureMade)
        return;
    m_changeDue = true;
    // Prepared in a folder that is no longer the image folder (the settings window chose
    // another during a preview): its position means nothing in the new tree.
    if (m_prepared && m_prepared->dirImage != m_dirImage)
        m_prepared.reset();
    if (m_prepared)
        applyPrepared();
    else
        launchJob(); // does nothing while a job runs: its result makes the change
}

void ShowTimeline::stop()
{
    if (m_finished)
        return;
    m_finished = true;
    m_job->abandon();
    // A picture prepared but not shown is not stored either.
    m_prepared.reset();
    m_changeDue = false;
    Q_EMIT finished();
}

void ShowTimeline::flushPosition()
{
    m_store->finish();
}

void ShowTimeline::launchJob()
{
    if (m_finished || m_job->isRunning() || m_prepared)
        return;
    if (m_job->dirImage() != m_dirImage) {
        // Another image folder starts at its beginning.
        m_job->reset(m_dirImage, PicturePosition{});
        // A position of the old folder that waits is no place in the new one, and the pair
        // the file held then says nothing about the new folder's.
        m_store->setImageFolder(m_dirImage);
    }
    m_job->start(m_screens());
}

void ShowTimeline::onJobFinished(const PreparedPicture &picture)
{
    if (m_finished)
        return;
    if (picture.dirImage != m_dirImage) {
        launchJob(); // walked in a folder that is no longer the image folder
        return;
    }
    m_prepared = picture;
    if (m_changeDue)
        applyPrepared();
}

void ShowTimeline::applyPrepared()
{
    const PreparedPicture picture = std::move(*m_prepared);
    m_prepared.reset();
    m_changeDue = false;

    using Kind = PreparedPicture::Kind;
    if (picture.kind != Kind::RootUnreadable && picture.kind != Kind::FolderMissing)
        m_rootReported = false;
    switch (picture.kind) {
    case Kind::Picture:
        m_showsPicture = true;
        Q_EMIT pictureDue(picture);
        storePosition(picture.position);
        break;
    case Kind::Unreadable:
        // The previous picture stays on screen; this one still counts as shown.
        Q_EMIT errorOccurred(picture.error);
        storePosition(picture.position);
        break;
    case Kind::Vanished:
        storePosition(picture.position);
        break;
    case Kind::NoPicture:
        m_showsPicture = false;
        Q_EMIT noticeDue(Kind::NoPicture);
        storePosition(picture.position);
        break;
    case Kind::FolderMissing:
        if (!m_showsPicture) {
            // No folder to show from (on a new account: no Pictures folder yet). Every screen
            // says so, as for an empty folder; the position stays as stored, for a drive that
            // is back by the next break.
            Q_EMIT noticeDue(Kind::FolderMissing);
            break;
        }
        // Gone during the show (a drive pulled out): the picture stays, the label says why.
        [[fallthrough]];
    case Kind::RootUnreadable:
        reportRootFailure(picture);
        break;
    case Kind::Cancelled:
        break;
    }
    ++m_changesMade;
    Q_EMIT changeMade();
    if (m_onePicture && picture.kind != Kind::Unreadable && picture.kind != Kind::Vanished) {
        // The one change of the show is made: nothing more is walked or prepared.
        m_onePictureMade = true;
        return;
    }
    // The next picture is prepared now, so that its tick costs only the swap.
    launchJob();
}

void ShowTimeline::reportRootFailure(const PreparedPicture &picture)
{
    // The position stays as stored: the tree may be back at the next break. Said once until
    // the folder reads again, not at every change.
    if (m_rootReported)
        return;
    m_rootReported = true;
    Q_EMIT errorOccurred(picture.path.isEmpty()
                             ? QStringLiteral("No picture folder is set")
                             : QStringLiteral("The picture folder %1 cannot be read")
                                   .arg(pathText(picture.path)));
}

void ShowTimeline::storePosition(const PicturePosition &position)
{
    // One store per change, made once the change is on screen: the file never names a
    // picture the user was not shown. Whoever keeps the settings takes the pair at once; the
    // file gets it from the store's worker, since a disk may take its time over the sync.
    Q_EMIT positionShown(position);
    m_store->store(position);
}

void ShowTimeline::onStoreFailed(const QString &message)
{
    // The break goes on without the file; the next change tries again, quietly.
    if (m_storeErrorReported)
        return;
    m_storeErrorReported = true;
    Q_EMIT errorOccurred(message);
}
