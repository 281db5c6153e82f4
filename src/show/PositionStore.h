#pragma once

#include "core/walk/PictureWalker.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

// Writes a show's picture position to the settings file on a worker thread of its own, so
// that a slow disk never holds up the show.
//
// One write at a time, in the order the positions were stored. A position stored while a
// write runs waits; a later one replaces it, since only where the show stands now matters. A
// pair the file is known to hold (written by this store, or read at the show's start) is not
// written again. Results come back on the thread that owns the store.
class TqzPrjInfo;

class PositionStore : public QObject
{
    Q_OBJECT
public:
    // Writes one pair; runs on the store's worker and throws (a PalvoraError with the message
    // for the user) when it fails.
    // `dirImage` is the image folder the position was walked in.
    using Writer = std::function<void(const PicturePosition &position, const QByteArray &dirImage)>;

    // The writer that puts the pair into the settings file of `info`, as long as the file
    // still names `dirImage` as the image folder.
    static Writer fileWriter(const TqzPrjInfo &info);

    explicit PositionStore(Writer writer, QObject *parent = nullptr);
    // Lets the write in flight and the waiting one land first; nothing is reported then.
    ~PositionStore() override;

    // What the file holds now, so that the same pair is not written again. Only while idle.
    void assumeWritten(const PicturePosition &position);
    // The image folder the stored positions are walked in. Another one than before: the
    // known pair and a waiting write belong to a folder that is no longer the show's, so they
    // are dropped, and the next store is written whatever it holds.
    void setImageFolder(const QByteArray &dirImage);

    void store(const PicturePosition &position);

    // Waits until the write in flight and the waiting one have landed or failed; their results
    // are delivered before it returns. For the end of a show, never while it runs.
    void finish();

    // A write runs or waits.
    bool isBusy() const { return m_inFlight.has_value(); }

Q_SIGNALS:
    // A write failed; `message` says so in the user's words. The next store tries again.
    void writeFailed(const QString &message);

private:
    struct Outcome
    {
        QString error; // empty: written
    };

    void launch(const PicturePosition &position);
    void onWatcherFinished();
    void settle();

    Writer m_writer;
    QByteArray m_dirImage;
    std::optional<PicturePosition> m_written;  // what the file is known to hold
    std::optional<PicturePosition> m_inFlight; // being written on the worker
    std::optional<PicturePosition> m_waiting;  // next to write
    QThreadPool m_pool;
    QFuture<Outcome> m_future;
    QFutureWatcher<Outcome> m_watcher;
};
