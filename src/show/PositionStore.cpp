#include "show/PositionStore.h"

#include "core/PalvoraError.h"
#include "core/settings/TqzPrjInfo.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <utility>

PositionStore::Writer PositionStore::fileWriter(const TqzPrjInfo &info)
{
    return [iniFileName = info.IniFileName(), defaultDirImage = info.defaultDirImage()](
               const PicturePosition &position, const QByteArray &dirImage) {
        TqzPrjInfo::WritePosition(iniFileName, dirImage, defaultDirImage, position.searchWork,
                                  position.imgFileName);
    };
}

PositionStore::PositionStore(Writer writer, QObject *parent)
    : QObject(parent), m_writer(std::move(writer))
{
    // One thread: the writes never overtake each other, and a stuck disk holds one thread only.
    m_pool.setMaxThreadCount(1);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &PositionStore::onWatcherFinished);
}

PositionStore::~PositionStore()
{
    // Whoever listened may be half gone by now; the write itself still has to land.
    const QSignalBlocker quiet(this);
    finish();
}

void PositionStore::assumeWritten(const PicturePosition &position)
{
    m_written = position;
}

void PositionStore::setImageFolder(const QByteArray &dirImage)
{
    if (dirImage == m_dirImage)
        return;
    m_dirImage = dirImage;
    m_written.reset();
    m_waiting.reset();
}

void PositionStore::store(const PicturePosition &position)
{
    if (m_inFlight) {
        // Only the newest position matters; one the running write puts there already needs
        // nothing after it.
        if (position == *m_inFlight)
            m_waiting.reset();
        else
            m_waiting = position;
        return;
    }
    if (m_written && *m_written == position)
        return;
    launch(position);
}

void PositionStore::launch(const PicturePosition &position)
{
    m_inFlight = position;
    m_future = QtConcurrent::run(&m_pool, [writer = m_writer, position, dirImage = m_dirImage]() -> Outcome {
        // Nothing may leave the worker as an exception: the result is the message.
        try {
            writer(position, dirImage);
            return {};
        } catch (const PalvoraError &error) {
            return {error.message()};
        } catch (const std::exception &error) {
            return {QString::fromLocal8Bit(error.what())};
        }
    });
    m_watcher.setFuture(m_future);
}

void PositionStore::onWatcherFinished()
{
    // finish() may have taken this result already, and the signal can come late, for a write
    // that is over, while the next one runs.
    if (m_inFlight && m_future.isFinished())
        settle();
}

void PositionStore::settle()
{
    const Outcome outcome = m_future.result();
    const PicturePosition done = *std::exchange(m_inFlight, std::nullopt);
    // A failed write leaves the file as it was (the write is atomic).
    if (outcome.error.isEmpty())
        m_written = done;
    if (const std::optional<PicturePosition> next = std::exchange(m_waiting, std::nullopt))
        store(*next);
    if (!outcome.error.isEmpty())
        Q_EMIT writeFailed(outcome.error);
}

void PositionStore::finish()
{
    while (m_inFlight) {
        m_future.waitForFinished();
        settle();
    }
}
