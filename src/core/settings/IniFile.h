#pragma once

#include "core/settings/IniText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// One INI profile file on disk, read the way IniText reads and written one key (or one group
// of keys) at a time without disturbing any other byte of the file.
//
// An IniFile object holds the snapshot of the file taken when it was constructed; reads answer
// from that snapshot and take no lock. A write locks the file against the other processes,
// re-reads it, changes the keys and replaces the file atomically; the snapshot then holds what
// was written.
//
// Values are bytes: the file may hold names that are not valid UTF-8, and they come back as
// they were stored.
class IniFile
{
public:
    static constexpr qsizetype MaxValueLength = IniText::MaxValueLength;

    // A real settings file is a few hundred bytes. Anything bigger than this is not one (or is
    // a link to something endless), and reading it whole would only eat memory.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    // How long a write waits for another process's write before it gives up.
    static constexpr int DefaultLockTimeoutMs = 10000;

    explicit IniFile(const QString &fileName);

    const QString &fileName() const { return m_fileName; }

    // Why the file could not be read (not a regular file, too large, no permission...); the
    // reads then answer with their defaults. Empty when the file was read or does not exist.
    const QString &readError() const { return m_readError; }

    // The value of `key` in the first section named `section`, or nothing when the section or
    // the key is missing.
    std::optional<QByteArray> value(QByteArrayView section, QByteArrayView key) const;
    QByteArray readString(QByteArrayView section, QByteArrayView key,
                          const QByteArray &defaultValue) const;
    qint32 readInteger(QByteArrayView section, QByteArrayView key, qint32 defaultValue) const;
    bool readBool(QByteArrayView section, QByteArrayView key, bool defaultValue) const;

    // Sets one key. Returns false when the file was not changed; errorString() then says why.
    // A value that would not read back whole (a line break, NUL, more than MaxValueLength
    // bytes, or not UTF-8 in a UTF-16 file) is refused before anything touches the disk.
    bool writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    bool writeInteger(QByteArrayView section, QByteArrayView key, qint32 value);
    // Sets several keys of one section in one locked, atomic write: the file holds either all
    // of them or none.
    using KeyValues = QList<std::pair<QByteArray, QByteArray>>;
    bool writeStrings(QByteArrayView section, const KeyValues &values);
    // The same, made only while `key` of that section still reads `value` (`whenMissing`
    // standing for a missing key), checked under the lock. A write left out for that reason
    // is no failure: it returns true with *written false.
    struct Expectation
    {
        QByteArray key;
        QByteArray value;
        QByteArray whenMissing;
    };
    bool writeStringsIf(QByteArrayView section, const Expectation &expected, const KeyValues &values,
                        bool *written = nullptr);
    QString errorString() const { return m_errorString; }
    void setLockTimeout(int milliseconds) { m_lockTimeoutMs = milliseconds; }

    // The one name beside the file (or beside the file a link points to) that a write may
    // leave behind when it is killed; the next write removes it.
    static QString writingName(const QString &fileName);

private:
    bool write(QByteArrayView section, const Expectation *expected, const KeyValues &values,
               bool *written);
    bool fail(const QString &reason);

    QString m_fileName;
    IniText::Decoded m_content;
    QString m_readError;
    QString m_errorString;
    int m_lockTimeoutMs = DefaultLockTimeoutMs;
};
