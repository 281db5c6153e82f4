#include "core/settings/IniFile.h"

#include "core/settings/IniFileDisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QThread>

#include <optional>

// Every write: lock, re-read, change the keys, replace the file in one step (IniFileDisk.h).

namespace {

// A lock older than this whose owner is still around is taken as abandoned: a writer holds
// the lock for a few milliseconds, and a writer that was killed is noticed at once (its PID is
// gone, or nobody holds the lock file), so this only matters when a lock holder hangs.
constexpr int StaleLockMs = 3000;

// QLockFile's own waiting doubles its pause up to seconds, so under steady writing by others
// a waiter can sleep through many free moments and run out of time. Writes hold the lock for
// milliseconds: ask again after a short pause, jittered so that waiters do not move in step.
bool takeLock(QLockFile &lock, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        if (IniFileDisk::removeAbandonedLock(lock.fileName()))
            continue;
        if (waited.elapsed() >= timeoutMs)
            return false;
        QThread::usleep(1000 + QRandomGenerator::global()->bounded(4000));
    }
}

// The reason the folder of the file cannot be made, with the cause when one is known; empty
// when it stands.
QString whyFolderNotMade(const QString &dirPath)
{
    if (QDir().mkpath(dirPath))
        return QString();
    const QString why = IniFileDisk::whyNoFolder(dirPath);
    return QStringLiteral("cannot create the folder %1%2")
        .arg(dirPath, why.isEmpty() ? QString() : QStringLiteral(": ") + why);
}

// Takes the writers' lock; the reason when it cannot be had, empty once it is held.
QString whyNotLocked(QLockFile &lock, const QString &dirPath, int timeoutMs)
{
    lock.setStaleLockTime(StaleLockMs);
    if (takeLock(lock, timeoutMs))
        return QString();
    switch (lock.error()) {
    case QLockFile::LockFailedError:
        return QStringLiteral("another Palvora process holds the settings file locked");
    default:
        const QString why = IniFileDisk::whyNoLockFile(dirPath);
        return QStringLiteral("cannot create the lock file %1%2")
            .arg(lock.fileName(), why.isEmpty() ? QString() : QStringLiteral(": ") + why);
    }
}

// The file's bytes with every value set in the section, or nothing (and the reason in error).
std::optional<QByteArray> withValues(const QByteArray &bytes, QByteArrayView section,
                                     const IniFile::KeyValues &values, QString &error)
{
    QByteArray updated = bytes;
    for (const auto &[key, value] : values) {
        std::optional<QByteArray> next = IniText::withValue(updated, section, key, value, &error);
        if (!next)
            return std::nullopt;
        updated = std::move(*next);
    }
    return updated;
}

} // namespace

QString IniFileDisk::whyNoFolder(const QString &dirPath)
{
    QString missing;
    QString path = QDir::cleanPath(dirPath);
    for (;;) {
        const PathKind found = pathKind(path);
        switch (found.kind) {
        case PathKind::Folder:
            return missing.isEmpty() ? QString() : makeFolder(missing);
        case PathKind::NotFolder:
            return QStringLiteral("%1 is not a folder").arg(path);
        case PathKind::Unknown:
            return found.error;
        case PathKind::Missing:
            break;
        }
        missing = path;
        const QString up = QFileInfo(path).absolutePath();
        if (up == path)
            return QString();
        path = up;
    }
}

void IniFileDisk::readOpenedFile(const QString &path, qint64 size, const ReadSome &read,
                                 const std::function<QString()> &readError, FileRead &result)
{
    const auto tooLarge = [&] {
        result.error = QStringLiteral("%1 is larger than %2 bytes; that is no settings file")
                           .arg(path)
                           .arg(IniFile::MaxFileSize);
    };
    if (size > IniFile::MaxFileSize)
        return tooLarge();
    // Room for one byte more than the size said, so that growth since then shows; never more
    // than one byte past the limit.
    const qsizetype limit = IniFile::MaxFileSize + 1;
    QByteArray bytes(qMin<qsizetype>(size + 1, limit), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() == limit)
                break;
            bytes.resize(qMin<qsizetype>(bytes.size() * 2, limit));
        }
        const qint64 n = read(bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            result.error = QStringLiteral("cannot read %1: %2").arg(path, readError());
            return;
        }
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > IniFile::MaxFileSize)
        return tooLarge();
    bytes.truncate(filled);
    bytes.squeeze();
    result.bytes = std::move(bytes);
}

IniFile::IniFile(const QString &fileName) : m_fileName(fileName)
{
    const IniFileDisk::FileRead read = IniFileDisk::readSettingsFile(fileName);
    m_readError = read.error;
    if (read.error.isEmpty())
        m_content = IniText::decode(read.bytes);
}

QString IniFile::writingName(const QString &fileName)
{
    const QFileInfo info(fileName);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".palvora-new");
}

std::optional<QByteArray> IniFile::value(QByteArrayView section, QByteArrayView key) const
{
    return IniText::lookupText(m_content.text, section, key);
}

QByteArray IniFile::readString(QByteArrayView section, QByteArrayView key,
                               const QByteArray &defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

qint32 IniFile::readInteger(QByteArrayView section, QByteArrayView key, qint32 defaultValue) const
{
    const std::optional<QByteArray> text = value(section, key);
    if (!text)
        return defaultValue;
    return IniText::parseInteger(*text).value_or(defaultValue);
}

bool IniFile::readBool(QByteArrayView section, QByteArrayView key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::fail(const QString &reason)
{
    m_errorString = reason;
    return false;
}

bool IniFile::writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    return writeStrings(section, {{key.toByteArray(), value.toByteArray()}});
}

bool IniFile::writeStrings(QByteArrayView section, const KeyValues &values)
{
    return write(section, nullptr, values, nullptr);
}

bool IniFile::writeStringsIf(QByteArrayView section, const Expectation &expected,
                             const KeyValues &values, bool *written)
{
    return write(section, &expected, values, written);
}

bool IniFile::write(QByteArrayView section, const Expectation *expected, const KeyValues &values,
                    bool *written)
{
    if (written)
        *written = false;
    m_errorString.clear();
    // Refuse what cannot be stored before anything touches the disk. (Whether the file is in
    // UTF-16 is only known under the lock.)
    for (const auto &[key, value] : values) {
        if (const QString why = IniText::unstorableReason(section, key, value); !why.isEmpty())
            return fail(why);
    }

    const QString dirPath = QFileInfo(m_fileName).absolutePath();
    if (const QString why = whyFolderNotMade(dirPath); !why.isEmpty())
        return fail(why);

    QLockFile lock(m_fileName + QStringLiteral(".lock"));
    if (const QString why = whyNotLocked(lock, dirPath, m_lockTimeoutMs); !why.isEmpty())
        return fail(why);

    QString error;
    const std::optional<QString> target = IniFileDisk::writeTarget(m_fileName, error);
    if (!target)
        return fail(error);

    // Another process may have written since this object read the file: start from what is
    // on disk now, so that its keys survive. A file that cannot be read is not replaced.
    const IniFileDisk::FileRead current = IniFileDisk::readSettingsFile(*target);
    if (!current.error.isEmpty())
        return fail(current.error);

    if (expected
        && IniText::lookup(current.bytes, section, expected->key).value_or(expected->whenMissing)
            != expected->value)
        return true;

    const std::optional<QByteArray> next = withValues(current.bytes, section, values, error);
    if (!next)
        return fail(error);
    const QByteArray &updated = *next;

    error = IniFileDisk::replaceFile(*target, updated,
                                     current.exists ? std::optional<quint32>(current.mode) : std::nullopt);
    if (!error.isEmpty())
        return fail(error);

    m_content = IniText::decode(updated);
    if (written)
        *written = true;
    return true;
}

bool IniFile::writeInteger(QByteArrayView section, QByteArrayView key, qint32 value)
{
    return writeString(section, key, QByteArray::number(value));
}
