#pragma once

#include "core/walk/FolderListing.h"
#include "core/walk/PictureWalker.h"
#include "show/PositionStore.h"
#include "show/PreparedPicture.h"
#include "show/ScreenPicture.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ShowJob;

// The course of one show, without its windows: the seconds of its length, a picture change
// every so many of them, the background job (ShowJob) that prepares each change ahead of the
// tick that shows it, and the PositionStore that writes where the show stands. Whoever shows
// the break ticks it once a second and puts on screen what it hands back; a change on the GUI
// thread is then the swap of the picture alone.
//
// A change that falls due while its job still runs (a slow disk, a huge folder) is made the
// moment that job finishes; changes falling due meanwhile are the same one change, not a
// queue of them, and the countdown to the next change restarts at the tick the change fell
// due, as if the job had been quick. There is never a second job beside the running one.
//
// A one-picture show (a short break) makes one change that puts something on screen and no
// other: while the picture it finds is unreadable or gone, the next is tried at the next tick.
//
// The image folder is the one given at start(), or the one the owner names later with
// setImageFolder(): nothing here reads the settings.
class ShowTimeline : public QObject
{
    Q_OBJECT
public:
    // The screens a picture is prepared for, asked as each job starts.
    using Screens = std::function<QList<ScreenTarget>()>;

    struct Length
    {
        qint32 showSeconds = 0;   // a negative length counts as 0: the first tick ends the show
        qint32 changeSeconds = 1; // 0 or less: a change every second
        // A short break: one picture for the whole show, whatever changeSeconds says. Nothing
        // is prepared after it, so the walk moves on by that one picture only.
        bool onePicture = false;
    };

    ShowTimeline(Length length, FolderLister lister, PositionStore::Writer writer,
                 Screens screens, QObject *parent = nullptr);
    ~ShowTimeline() override;

    // Begins in `dirImage` at `position`, the pair the file holds now, with the first
    // picture's job; that change is due at once. Once per timeline.
    void start(const QByteArray &dirImage, const PicturePosition &position);
    // Another image folder was chosen (and its position cleared): the next change comes from
    // its beginning, and nothing prepared or stored for the old one is shown or written.
    void setImageFolder(const QByteArray &dirImage);
    // One second of the show.
    void tick();
    // One picture change falls due: the prepared one is handed out now, or as soon as its job
    // finishes.
    void changeDue();
    // Ends the show (also before it started); finished() follows. A running job is left to
    // stop on its own, and what it finds is neither shown nor stored.
    void stop();
    // Waits until the position in flight is in the file; a failure is still reported. For the
    // end of a show, never while it runs.
    void flushPosition();

    bool isStarted() const { return m_started; }
    bool isFinished() const { return m_finished; }
    qint32 length() const { return m_length; }
    qint32 elapsed() const { return m_elapsed; }
    qint64 secondsLeft() const { return qint64(m_length) - m_elapsed; }
    const QByteArray &dirImage() const { return m_dirImage; }
    // A job is running (walking, checking or decoding).
    bool jobRunning() const;
    // A prepared change waits for its tick.
    bool pictureReady() const { return m_prepared.has_value(); }
    // A change is due and waits for its job.
    bool changePending() const { return m_changeDue; }
    // A position write runs or waits on the store's worker.
    bool storeBusy() const { return m_store->isBusy(); }
    // Changes made so far, the first picture included.
    int changesMade() const { return m_changesMade; }

Q_SIGNALS:
    void ticked(qint64 secondsLeft);
    // A picture goes on screen.
    void pictureDue(const PreparedPicture &picture);
    // Nothing to show: `why` is NoPicture (an empty tree) or FolderMissing.
    void noticeDue(PreparedPicture::Kind why);
    // Said in the user's words; the show goes on.
    void errorOccurred(const QString &message);
    // The show stands here now; the file gets it from the store's worker.
    void positionShown(const PicturePosition &position);
    // A change was made (a picture, the notice, or an error).
    void changeMade();
    void finished();

private:
    void launchJob();
    void onJobFinished(const PreparedPicture &picture);
    void applyPrepared();
    void reportRootFailure(const PreparedPicture &picture);
    void storePosition(const PicturePosition &position);
    void onStoreFailed(const QString &message);

    ShowJob *m_job = nullptr;
    PositionStore *m_store = nullptr;
    Screens m_screens;
    qint32 m_length = 0;
    qint32 m_changeSeconds = 1;
    qint32 m_elapsed = 0;
    qint32 m_changeCountdown = 0;
    bool m_onePicture = false;
    bool m_onePictureMade = false; // the one picture (or what stands for it) is on screen
    QByteArray m_dirImage;

    std::optional<PreparedPicture> m_prepared; // finished job, not yet on screen
    int m_changesMade = 0;
    bool m_changeDue = false;
    bool m_started = false;
    bool m_finished = false;
    bool m_showsPicture = false;
    bool m_storeErrorReported = false;
    bool m_rootReported = false;
};
