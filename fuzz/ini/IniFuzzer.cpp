// Feeds any bytes to the INI text layer as a settings file (as it is, or after a UTF-16 mark)
// and checks what the program relies on:
// - decoding and encoding again gives back every byte;
// - an edit is refused only for a key or value that cannot be stored, and then says why;
// - after an edit the key reads back as written, the file keeps its encoding, no other line
//   changes (the bytes taken out lie inside one line), and every other key reads as before.

#include "core/settings/IniText.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "ini fuzzer: %s\n", what);
        std::abort();
    }
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0 && a.size() == b.size();
}

// Mostly names a file holds, sometimes names no file can hold, sometimes anything.
QByteArray pickName(FuzzedDataProvider &in)
{
    static const char *const names[] = {"PROGRAM", "program", "S", "", " PROGRAM", "a]b",
                                        "k=v", ";k", "#k", "[k", "SearchWork", "ImgFileName"};
    const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(names));
    if (pick < std::size(names))
        return QByteArray(names[pick]);
    const std::string text = in.ConsumeRandomLengthString(24);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QByteArray pickValue(FuzzedDataProvider &in)
{
    const std::string text = in.ConsumeRandomLengthString(IniText::MaxValueLength + 8);
    return QByteArray(text.data(), qsizetype(text.size()));
}

void checkEdit(const QByteArray &content, const QByteArray &section, const QByteArray &key,
               const QByteArray &value, const QByteArray &otherSection, const QByteArray &otherKey)
{
    const IniText::Encoding encoding = IniText::encodingOf(content);
    QString why;
    const std::optional<QByteArray> edited = IniText::withValue(content, section, key, value, &why);
    const QString reason = IniText::unstorableReason(section, key, value, encoding);
    if (!edited) {
        require(!why.isEmpty() && why == reason, "a refusal without the reason");
        return;
    }
    require(reason.isEmpty(), "stored what cannot be stored");
    require(IniText::encodingOf(*edited) == encoding, "the edit changed the encoding");
    require(IniText::lookup(*edited, section, key) == std::optional<QByteArray>(value),
            "the key does not read back as written");

    const IniText::Decoded before = IniText::decode(content);
    const IniText::Decoded after = IniText::decode(*edited);
    require(before.oddByte == after.oddByte, "the last odd byte changed");
    const QByteArrayView a = before.text;
    const QByteArrayView b = after.text;
    qsizetype prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix
           && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    const QByteArrayView removed = a.sliced(prefix, a.size() - prefix - suffix);
    require(!removed.contains('\n') && !removed.contains('\r'), "an edit changed another line");

    if (!(sameName(otherSection, section) && sameName(otherKey, key))) {
        require(IniText::lookup(*edited, otherSection, otherKey)
                    == IniText::lookup(content, otherSection, otherKey),
                "an edit changed another key");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int form = in.ConsumeIntegralInRange(0, 2); // as it is, UTF-16 LE, UTF-16 BE
    const QByteArray section = pickName(in);
    const QByteArray key = pickName(in);
    const QByteArray value = pickValue(in);
    const QByteArray otherSection = pickName(in);
    const QByteArray otherKey = pickName(in);
    const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
    QByteArray content(reinterpret_cast<const char *>(rest.data()), qsizetype(rest.size()));
    if (form == 1)
        content.prepend("\xFF\xFE");
    else if (form == 2)
        content.prepend("\xFE\xFF");

    const IniText::Decoded decoded = IniText::decode(content);
    require(IniText::encode(decoded) == content, "decoding lost bytes");
    const std::optional<QByteArray> found = IniText::lookup(content, section, key);
    require(found == IniText::lookupText(decoded.text, section, key), "lookup differs on the text");
    if (found) {
        require(found->size() <= IniText::MaxValueLength, "a read longer than the limit");
        IniText::parseInteger(*found);
    }

    checkEdit(content, section, key, value, otherSection, otherKey);
    // A value that is valid UTF-8 has a UTF-16 form: make sure the edit path for those files
    // is reached often, not only when the fuzzer happens on valid UTF-8.
    if (!IniText::isValidUtf8(value))
        checkEdit(content, section, key, QByteArray("Ferien/K\xC3\xBCste/"), otherSection, otherKey);
    return 0;
}
