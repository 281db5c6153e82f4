#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// One INI profile file, read the way the Windows profile functions read it (see the notes in
// IniFile.cpp) and written one key at a time without disturbing any other byte of the file.
//
// An IniFile object holds the snapshot of the file taken when it was constructed; reads answer
// from that snapshot and take no lock. A write locks the file against the other processes,
// re-reads it, changes the one key and replaces the file atomically; the snapshot then holds
// what was written.
//
// Values are bytes: the file may hold names that are not valid UTF-8, and they come back as
// they were stored.
class IniFile
{
public:
    // Longest value a read returns, in bytes; longer values come back cut. A cut never splits
    // a UTF-8 sequence: it moves back to the sequence's first byte instead.
    static constexpr qsizetype MaxValueLength = 2047;

    // How long a write waits for another process's write before it gives up.
    static constexpr int DefaultLockTimeoutMs = 10000;

    explicit IniFile(const QString &fileName);

    const QString &fileName() const { return m_fileName; }

    // The value of `key` in the first section named `section`, or nothing when the section or
    // the key is missing.
    std::optional<QByteArray> value(QByteArrayView section, QByteArrayView key) const;
    QByteArray readString(QByteArrayView section, QByteArrayView key,
                          const QByteArray &defaultValue) const;
    qint32 readInteger(QByteArrayView section, QByteArrayView key, qint32 defaultValue) const;
    bool readBool(QByteArrayView section, QByteArrayView key, bool defaultValue) const;

    // Sets one key. Returns false when the file could not be written; errorString() then says
    // why. A value holding CR, LF or NUL cannot be kept in one line and is refused.
    bool writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    bool writeInteger(QByteArrayView section, QByteArrayView key, qint32 value);
    // Sets several keys of one section in one locked, atomic write: the file holds either all
    // of them or none.
    using KeyValues = QList<std::pair<QByteArray, QByteArray>>;
    bool writeStrings(QByteArrayView section, const KeyValues &values);
    QString errorString() const { return m_errorString; }
    void setLockTimeout(int milliseconds) { m_lockTimeoutMs = milliseconds; }

    // The building blocks, open for tests.
    // Reads an integer: blanks, optional sign, decimal digits; or blanks, then "$", "x", "X",
    // "0x" or "0X" and up to 32 bits of hex digits. Anything else gives nothing.
    static std::optional<qint32> parseInteger(QByteArrayView text);
    static std::optional<QByteArray> lookup(QByteArrayView content, QByteArrayView section,
                                            QByteArrayView key);
    // The file content with the one key set, or nothing when the value cannot be stored.
    static std::optional<QByteArray> withValue(QByteArrayView content, QByteArrayView section,
                                               QByteArrayView key, QByteArrayView value);

private:
    bool fail(const QString &reason);

    QString m_fileName;
    QByteArray m_content;
    QString m_errorString;
    int m_lockTimeoutMs = DefaultLockTimeoutMs;
};
