#include "core/settings/IniText.h"

#include <limits>

// How the file is read, so that a file edited by hand reads the way such files always have:
// - lines end at CR, LF or CRLF; a UTF-8 byte order mark at the start is skipped;
// - blanks around a line, around a section name and around the first "=" do not count;
// - section and key names match ignoring ASCII case (other bytes must be equal: they may be
//   parts of UTF-8 sequences, and folding them would mix up different letters);
// - the first section of a name is the only one searched, and in it the first key wins;
// - a line is a comment when it starts with ";" or "#"; there are no comments after a value;
// - a value whose first and last characters are the same quote loses the two quotes;
// - a NUL byte ends a value (no path or name can hold one);
// - a value is cut to MaxValueLength bytes.
// A file that starts with a UTF-16 mark (FF FE or FE FF) is read through its UTF-8 form by the
// same rules and written back in UTF-16: a file never holds two encodings.

namespace {

constexpr char Utf8Bom[] = "\xEF\xBB\xBF";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// One line of the file: [begin, end) is its text, next is where the following line starts.
struct Line
{
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

// Walks the lines of a file's content.
class LineReader
{
public:
    explicit LineReader(QByteArrayView content) : m_content(content)
    {
        if (content.startsWith(QByteArrayView(Utf8Bom, 3)))
            m_pos = 3;
    }

    bool next(Line &line)
    {
        if (m_pos >= m_content.size())
            return false;
        line.begin = m_pos;
        qsizetype i = m_pos;
        while (i < m_content.size() && m_content[i] != '\r' && m_content[i] != '\n')
            ++i;
        line.end = i;
        if (i < m_content.size()) {
            ++i;
            if (m_content[i - 1] == '\r' && i < m_content.size() && m_content[i] == '\n')
                ++i;
        }
        line.next = i;
        m_pos = i;
        return true;
    }

private:
    QByteArrayView m_content;
    qsizetype m_pos = 0;
};

enum class LineKind { Other, Section, Key };

struct ParsedLine
{
    LineKind kind = LineKind::Other;
    QByteArrayView name;  // section or key name
    QByteArrayView value; // raw value of a key, blanks trimmed
};

ParsedLine parse(QByteArrayView text)
{
    ParsedLine result;
    const QByteArrayView line = trimmed(text);
    if (line.isEmpty() || line[0] == ';' || line[0] == '#')
        return result;
    if (line[0] == '[') {
        qsizetype close = line.indexOf(']');
        if (close < 0)
            close = line.size();
        result.kind = LineKind::Section;
        result.name = trimmed(line.sliced(1, close - 1));
        return result;
    }
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0)
        return result;
    result.name = trimmed(line.first(eq));
    if (result.name.isEmpty())
        return result;
    result.kind = LineKind::Key;
    result.value = trimmed(line.sliced(eq + 1));
    return result;
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

bool isContinuation(char c)
{
    return (static_cast<uchar>(c) & 0xC0) == 0x80;
}

// Bytes a UTF-8 sequence takes when it starts with `c`; 0 when `c` cannot start one.
int sequenceLength(char c)
{
    const uchar u = static_cast<uchar>(c);
    if (u >= 0xC2 && u <= 0xDF)
        return 2;
    if (u >= 0xE0 && u <= 0xEF)
        return 3;
    if (u >= 0xF0 && u <= 0xF4)
        return 4;
    return 0;
}

QByteArray valueOf(QByteArrayView raw)
{
    const qsizetype nul = raw.indexOf('\0');
    if (nul >= 0)
        raw = raw.first(nul);
    if (raw.size() >= 2 && isQuote(raw[0]) && raw.back() == raw[0])
        raw = raw.sliced(1, raw.size() - 2);
    if (raw.size() > IniText::MaxValueLength) {
        qsizetype cut = IniText::MaxValueLength;
        if (isContinuation(raw[cut])) {
            qsizetype lead = cut - 1;
            while (lead > 0 && cut - lead < 4 && isContinuation(raw[lead]))
                --lead;
            if (sequenceLength(raw[lead]) > cut - lead)
                cut = lead;
        }
        raw = raw.first(cut);
    }
    return raw.toByteArray();
}

// A value that would not read back as it is gets quotes: the reader drops one pair of equal
// quotes around any value, so "<value>" always reads back as <value>.
QByteArray encodedValue(QByteArrayView value)
{
    const bool needsQuotes = !value.isEmpty()
        && (isBlank(value.front()) || isBlank(value.back())
            || (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front()));
    if (!needsQuotes)
        return value.toByteArray();
    return '"' + value.toByteArray() + '"';
}

bool holdsLineBreakOrNul(QByteArrayView text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

QByteArray lineEndOf(QByteArrayView content)
{
    qsizetype i = 0;
    while (i < content.size() && content[i] != '\r' && content[i] != '\n')
        ++i;
    if (i == content.size() || content[i] == '\n')
        return QByteArrayLiteral("\n");
    if (i + 1 < content.size() && content[i + 1] == '\n')
        return QByteArrayLiteral("\r\n");
    return QByteArrayLiteral("\r");
}

QString keyProblem(QByteArrayView key)
{
    if (key.isEmpty())
        return QStringLiteral("an empty key name cannot be stored");
    if (holdsLineBreakOrNul(key))
        return QStringLiteral("a key name with a line break or NUL cannot be stored");
    if (trimmed(key).size() != key.size())
        return QStringLiteral("a key name that starts or ends with a blank cannot be stored");
    if (key.contains('='))
        return QStringLiteral("a key name with \"=\" cannot be stored");
    if (key.front() == '[' || key.front() == ';' || key.front() == '#')
        return QStringLiteral("a key name that starts with \"[\", \";\" or \"#\" cannot be stored");
    return QString();
}

QString sectionProblem(QByteArrayView section)
{
    if (section.isEmpty())
        return QStringLiteral("an empty section name cannot be stored");
    if (holdsLineBreakOrNul(section))
        return QStringLiteral("a section name with a line break or NUL cannot be stored");
    if (trimmed(section).size() != section.size())
        return QStringLiteral("a section name that starts or ends with a blank cannot be stored");
    if (section.contains(']'))
        return QStringLiteral("a section name with \"]\" cannot be stored");
    return QString();
}

// --- UTF-16 ---------------------------------------------------------------------------------

quint16 unitAt(QByteArrayView bytes, qsizetype i, IniText::Encoding encoding)
{
    const quint16 a = static_cast<uchar>(bytes[i]);
    const quint16 b = static_cast<uchar>(bytes[i + 1]);
    return encoding == IniText::Encoding::Utf16LE ? quint16(a | (b << 8)) : quint16((a << 8) | b);
}

void appendUnit(QByteArray &out, quint16 unit, IniText::Encoding encoding)
{
    const char hi = static_cast<char>(unit >> 8);
    const char lo = static_cast<char>(unit & 0xFF);
    if (encoding == IniText::Encoding::Utf16LE) {
        out += lo;
        out += hi;
    } else {
        out += hi;
        out += lo;
    }
}

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Reads one sequence at `i`: a character, or (when `surrogatesToo`) a lone surrogate in its
// three-byte form. Returns the bytes it took, 0 when none fits.
int readSequence(QByteArrayView text, qsizetype i, char32_t &c, bool surrogatesToo)
{
    const uchar lead = static_cast<uchar>(text[i]);
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    int length = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if (!isContinuation(text[i + k]))
            return 0;
        c = (c << 6) | (static_cast<uchar>(text[i + k]) & 0x3F);
    }
    if (c < min || c > 0x10FFFF)
        return 0;
    if ((isHighSurrogate(c) || isLowSurrogate(c)) && !surrogatesToo)
        return 0;
    return length;
}

} // namespace

IniText::Encoding IniText::encodingOf(QByteArrayView content)
{
    if (content.startsWith("\xFF\xFE"))
        return Encoding::Utf16LE;
    if (content.startsWith("\xFE\xFF"))
        return Encoding::Utf16BE;
    return Encoding::Utf8;
}

IniText::Decoded IniText::decode(QByteArrayView content)
{
    Decoded decoded;
    decoded.encoding = encodingOf(content);
    if (decoded.encoding == Encoding::Utf8) {
        decoded.text = content.toByteArray();
        return decoded;
    }
    const QByteArrayView units = content.sliced(2);
    const qsizetype end = units.size() - units.size() % 2;
    decoded.text.reserve(end + end / 2);
    for (qsizetype i = 0; i < end; i += 2) {
        const char32_t unit = unitAt(units, i, decoded.encoding);
        if (isHighSurrogate(unit) && i + 2 < end) {
            const char32_t low = unitAt(units, i + 2, decoded.encoding);
            if (isLowSurrogate(low)) {
                appendUtf8(decoded.text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUtf8(decoded.text, unit); // lone surrogates too: encode() turns them back
    }
    if (end < units.size())
        decoded.oddByte = units.sliced(end).toByteArray();
    return decoded;
}

QByteArray IniText::encode(const Decoded &decoded)
{
    if (decoded.encoding == Encoding::Utf8)
        return decoded.text + decoded.oddByte;
    QByteArray out;
    out.reserve(2 + decoded.text.size() * 2 + decoded.oddByte.size());
    out += decoded.encoding == Encoding::Utf16LE ? QByteArrayView("\xFF\xFE") : QByteArrayView("\xFE\xFF");
    const QByteArrayView text = decoded.text;
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = 0;
        const int length = readSequence(text, i, c, true);
        if (length == 0) {
            // Text from decode() plus values that passed isValidUtf8() never get here; a
            // stray byte keeps its place as the character of the same number.
            appendUnit(out, static_cast<uchar>(text[i]), decoded.encoding);
            ++i;
            continue;
        }
        i += length;
        if (c >= 0x10000) {
            appendUnit(out, quint16(0xD800 + ((c - 0x10000) >> 10)), decoded.encoding);
            appendUnit(out, quint16(0xDC00 + ((c - 0x10000) & 0x3FF)), decoded.encoding);
        } else {
            appendUnit(out, quint16(c), decoded.encoding);
        }
    }
    out += decoded.oddByte;
    return out;
}

bool IniText::isValidUtf8(QByteArrayView text)
{
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = 0;
        const int length = readSequence(text, i, c, false);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::optional<QByteArray> IniText::lookup(QByteArrayView content, QByteArrayView section,
                                          QByteArrayView key)
{
    if (encodingOf(content) == Encoding::Utf8)
        return lookupText(content, section, key);
    return lookupText(decode(content).text, section, key);
}

std::optional<QByteArray> IniText::lookupText(QByteArrayView text, QByteArrayView section,
                                              QByteArrayView key)
{
    LineReader reader(text);
    Line line;
    bool inSection = false;
    while (reader.next(line)) {
        const ParsedLine parsed = parse(text.sliced(line.begin, line.end - line.begin));
        if (parsed.kind == LineKind::Section) {
            if (inSection)
                return std::nullopt; // only the first section of that name counts
            inSection = sameName(parsed.name, section);
        } else if (inSection && parsed.kind == LineKind::Key && sameName(parsed.name, key)) {
            return valueOf(parsed.value);
        }
    }
    return std::nullopt;
}

QString IniText::unstorableReason(QByteArrayView section, QByteArrayView key,
                                  QByteArrayView value, Encoding encoding)
{
    if (QString problem = sectionProblem(section); !problem.isEmpty())
        return problem;
    if (QString problem = keyProblem(key); !problem.isEmpty())
        return problem;
    if (holdsLineBreakOrNul(value))
        return QStringLiteral("a value with a line break or NUL cannot be stored");
    if (value.size() > MaxValueLength) {
        return QStringLiteral("a value of %1 bytes cannot be stored (at most %2 bytes can be read back)")
            .arg(value.size())
            .arg(MaxValueLength);
    }
    if (encoding != Encoding::Utf8
        && !(isValidUtf8(section) && isValidUtf8(key) && isValidUtf8(value))) {
        return QStringLiteral("the settings file is in UTF-16, and a name or value that is not "
                              "valid UTF-8 cannot be stored in it");
    }
    return QString();
}

std::optional<QByteArray> IniText::withValue(QByteArrayView content, QByteArrayView section,
                                             QByteArrayView key, QByteArrayView value,
                                             QString *why)
{
    Decoded decoded = decode(content);
    const QString problem = unstorableReason(section, key, value, decoded.encoding);
    if (!problem.isEmpty()) {
        if (why)
            *why = problem;
        return std::nullopt;
    }

    const QByteArray keyLine = key.toByteArray() + '=' + encodedValue(value);
    const QByteArrayView text = decoded.text;
    const QByteArray eol = lineEndOf(text);
    QByteArray result = decoded.text;

    LineReader reader(text);
    Line line;
    bool inSection = false;
    Line insertAfter; // the section header or its last key line
    bool replaced = false;
    while (!replaced && reader.next(line)) {
        const ParsedLine parsed = parse(text.sliced(line.begin, line.end - line.begin));
        if (parsed.kind == LineKind::Section) {
            if (inSection)
                break;
            if (sameName(parsed.name, section)) {
                inSection = true;
                insertAfter = line;
            }
        } else if (inSection && parsed.kind == LineKind::Key) {
            if (sameName(parsed.name, key)) {
                result.replace(line.begin, line.end - line.begin, keyLine);
                replaced = true;
            } else {
                insertAfter = line;
            }
        }
    }

    if (replaced) {
        // nothing more to do
    } else if (inSection) {
        if (insertAfter.next == insertAfter.end) // the file ends in that line, without a break
            result.insert(insertAfter.next, eol + keyLine);
        else
            result.insert(insertAfter.next, keyLine + eol);
    } else {
        if (!result.isEmpty() && !result.endsWith('\n') && !result.endsWith('\r')
            && result != QByteArrayView(Utf8Bom, 3))
            result += eol;
        result += '[' + section.toByteArray() + ']' + eol + keyLine + eol;
    }
    decoded.text = std::move(result);
    return encode(decoded);
}

std::optional<qint32> IniText::parseInteger(QByteArrayView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i == n)
        return std::nullopt;

    qsizetype hexStart = -1;
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X')
        hexStart = i + 1;
    else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        hexStart = i + 2;
    if (hexStart >= 0) {
        if (hexStart == n)
            return std::nullopt;
        quint64 v = 0;
        for (qsizetype k = hexStart; k < n; ++k) {
            const char c = text[k];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return std::nullopt;
            v = v * 16 + static_cast<quint64>(digit);
            if (v > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<qint32>(static_cast<quint32>(v)); // all 32 bits: $FFFFFFFF is -1
    }

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n)
        return std::nullopt;
    qint64 v = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > qint64(1) << 31)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(v);
}
