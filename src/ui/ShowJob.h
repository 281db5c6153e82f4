#pragma once

#include "FolderListing.h"
#include "PictureWalker.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

// What one picture change puts on screen, prepared off the GUI thread: the picture already
// decoded and placed, and the position to store once it is shown.
struct PreparedPicture
{
    enum class Kind {
        Picture,        // `image` at `placement`
        Unreadable,     // the file is there but cannot be shown: `error` says why
        Vanished,       // queued, but no longer a file by the time it was opened
        NoPicture,      // the whole tree holds no picture
        RootUnreadable, // the image root cannot be listed; `path` is the root
        Cancelled,      // the show no longer wanted it
    };

    Kind kind = Kind::Cancelled;
    QByteArray dirImage;      // the image folder the walk ran in
    QByteArray path;          // full path of the picture (or the root, see above)
    QImage image;
    QRect placement;
    QString error;
    PicturePosition position; // where the show stands once this change is made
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

    // Starts preparing the next picture, placed on `area`. False when a job already runs or
    // the show was abandoned.
    bool start(const QSize &area);

    // The running job's result, if any, will never arrive; no job starts again.
    void abandon();

    // The job itself, run on the caller's thread (benchmarks and tests use it directly).
    static PreparedPicture prepare(PictureWalker &walker, const QSize &area,
                                   const std::atomic_bool *cancel);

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
