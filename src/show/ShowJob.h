#pragma once

#include "core/walk/FolderListing.h"
#include "core/walk/PictureWalker.h"
#include "show/PreparedPicture.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QObject>

#include <atomic>
#include <memory>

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
