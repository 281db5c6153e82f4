#pragma once

#include "core/walk/FolderListing.h"
#include "core/walk/PictureWalker.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

class QScreen;

// One screen a picture is prepared for: its size in logical pixels and its device pixel
// ratio. Pictures are decoded and placed for the device pixels, so that a HiDPI screen gets
// the picture's full detail and a small picture is not blown up there.
struct ScreenTarget
{
    QSize logicalSize;
    qreal dpr = 1.0;

    QSize deviceSize() const;
    static ScreenTarget of(const QScreen *screen);
    friend bool operator==(const ScreenTarget &, const ScreenTarget &) = default;
};

// A picture as one screen shows it.
struct ScreenPicture
{
    ScreenTarget target;
    QImage image;    // device pixels, carrying target.dpr; null when nothing of it would show
    QRect placement; // logical pixels on the screen's area (image size / dpr)
};

// What one picture change puts on screen, prepared off the GUI thread: the picture already
// decoded and placed for every screen, and the position to store once it is shown.
struct PreparedPicture
{
    enum class Kind {
        Picture,        // `image` at `placement`
        Unreadable,     // the file is there but cannot be shown: `error` says why
        Vanished,       // queued, but no longer a file by the time it was opened
        NoPicture,      // the whole tree holds no picture
        RootUnreadable, // the image root cannot be listed; `path` is the root
        FolderMissing,  // no folder at the image root at all; `path` is the root
        Cancelled,      // the show no longer wanted it
    };

    Kind kind = Kind::Cancelled;
    QByteArray dirImage;      // the image folder the walk ran in
    QByteArray path;          // full path of the picture (or the root, see above)
    QSize uprightSize;            // the picture's own size, after EXIF rotation
    QList<ScreenPicture> screens; // one per target, in the order of the targets
    QString error;
    PicturePosition position; // where the show stands once this change is made

    // The picture made for `target`, or nullptr when the job did not know that screen.
    const ScreenPicture *forTarget(const ScreenTarget &target) const;
    // The largest of the pictures: the one decoded, the others were scaled from it.
    const ScreenPicture *largest() const;
};

// One show's picture changes as background jobs: each job walks to the next picture, checks
// it is a file and decodes it, on a pool thread, and hands back a PreparedPicture. One job
// runs at a time; the walker (its queue and its position) belongs to the running job, and to
// the GUI thread only while no job runs.
//
// Abandoning a job sets its cancel flag and forgets it: the job stops at its next check and
// its result goes nowhere. The job keeps its walker alive by itself, so the show can be
// destroyed at once, even while a folder on a dead mount holds the worker in readdir.
class ShowJob : public QObject
{
    Q_OBJECT
public:
    explicit ShowJob(FolderLister lister, QObject *parent = nullptr);
    ~ShowJob() override;

    // Both only while no job runs.
    void reset(const QByteArray &dirImage, const PicturePosition &position);
    const QByteArray &dirImage() const;

    bool isRunning() const { return m_running; }

    // Starts preparing the next picture for `targets` (the show's screens, in the order of
    // its windows). False when a job already runs or the show was abandoned.
    bool start(const QList<ScreenTarget> &targets);

    // The running job's result, if any, will never arrive; no job starts again.
    void abandon();

    // The job itself, run on the caller's thread (benchmarks and tests use it directly).
    static PreparedPicture prepare(PictureWalker &walker, const QList<ScreenTarget> &targets,
                                   const std::atomic_bool *cancel);

    // `source` (a decoded picture of `uprightSize`, placed for some screen) placed for
    // `target` by the placement rules in device pixels and scaled to that size, or shared
    // when it has it already.
    static ScreenPicture fit(const QImage &source, const QSize &uprightSize,
                             const ScreenTarget &target);

Q_SIGNALS:
    // A job finished (never for an abandoned one). Delivered on the GUI thread.
    void finished(const PreparedPicture &picture);

private:
    struct Work
    {
        explicit Work(FolderLister lister) : walker(std::move(lister)) {}
        PictureWalker walker;
        std::atomic_bool cancel{false};
    };

    void onFinished();

    std::shared_ptr<Work> m_work;
    QFutureWatcher<PreparedPicture> m_watcher;
    bool m_running = false;
    bool m_abandoned = false;
};
