#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The text of an INI profile file: how it reads (see the notes in IniText.cpp) and how one key
// is changed without disturbing any other byte. No file access here: IniFile does the disk.
//
// Contents are the file's bytes as they are on disk. A file that starts with a UTF-16 byte
// order mark is read through its UTF-8 form and written back as UTF-16 with the same mark;
// every other file is taken as bytes (UTF-8, optional UTF-8 mark, or anything else).
// Names and values are bytes in UTF-8 (or whatever the file holds), never converted.
class IniText
{
public:
    // Longest value a read returns, in bytes of its UTF-8 form; longer values come back cut
    // and are refused by a write. A cut never splits a UTF-8 sequence: it moves back to the
    // sequence's first byte instead.
    static constexpr qsizetype MaxValueLength = 2047;

    enum class Encoding { Utf8, Utf16LE, Utf16BE };

    // A file's content in the form the parser reads. For UTF-16 files `text` is the UTF-8
    // form of everything after the mark; code units that pair into no character keep their
    // own three-byte form, and a last odd byte stays aside in `oddByte`, so that encode()
    // gives back every byte of the file. For all other files `text` is the content itself.
    struct Decoded
    {
        Encoding encoding = Encoding::Utf8;
        QByteArray text;
        QByteArray oddByte;
    };

    static Encoding encodingOf(QByteArrayView content);
    static Decoded decode(QByteArrayView content);
    static QByteArray encode(const Decoded &decoded);

    // The value of `key` in the first section named `section`, or nothing when the section or
    // the key is missing.
    static std::optional<QByteArray> lookup(QByteArrayView content, QByteArrayView section,
                                            QByteArrayView key);
    // The same on text that decode() gave (or a UTF-8 file's bytes).
    static std::optional<QByteArray> lookupText(QByteArrayView text, QByteArrayView section,
                                                QByteArrayView key);

    // The content with the one key set, in the content's own encoding, or nothing when the
    // key cannot be stored; `why` (when given) then says why in the program's words.
    static std::optional<QByteArray> withValue(QByteArrayView content, QByteArrayView section,
                                               QByteArrayView key, QByteArrayView value,
                                               QString *why = nullptr);

    // Why this key and value cannot be stored in a file of that encoding; empty when they can.
    static QString unstorableReason(QByteArrayView section, QByteArrayView key,
                                    QByteArrayView value, Encoding encoding = Encoding::Utf8);

    // Reads an integer: blanks, optional sign, decimal digits; or blanks, then "$", "x", "X",
    // "0x" or "0X" and up to 32 bits of hex digits. Anything else gives nothing.
    static std::optional<qint32> parseInteger(QByteArrayView text);

    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    static bool isValidUtf8(QByteArrayView text);
};
