#include "IniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

namespace {

// A lock older than this whose owner is still around is taken as abandoned: a writer holds
// the lock for a few milliseconds, and a writer that was killed is noticed at once (its PID is
// gone, or nobody holds the lock's flock), so this only matters when a lock holder hangs.
constexpr int StaleLockMs = 3000;

constexpr char Bom[] = "\xEF\xBB\xBF";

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
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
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

// Walks the lines of a file's content, classifying each.
class LineReader
{
public:
    explicit LineReader(QByteArrayView content) : m_content(content)
    {
        if (content.startsWith(QByteArrayView(Bom, 3)))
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
    return (uchar(c) & 0xC0) == 0x80;
}

// Bytes a UTF-8 sequence takes when it starts with `c`; 0 when `c` cannot start one.
int sequenceLength(char c)
{
    const uchar u = uchar(c);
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
    if (raw.size() > IniFile::MaxValueLength) {
        qsizetype cut = IniFile::MaxValueLength;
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

bool isUsableName(QByteArrayView name)
{
    return !name.isEmpty() && trimmed(name).size() == name.size() && !holdsLineBreakOrNul(name);
}

QByteArray lineEndOf(QByteArrayView content)
{
    const qsizetype i = [&] {
        for (qsizetype k = 0; k < content.size(); ++k) {
            if (content[k] == '\r' || content[k] == '\n')
                return k;
        }
        return qsizetype(-1);
    }();
    if (i < 0 || content[i] == '\n')
        return QByteArrayLiteral("\n");
    if (i + 1 < content.size() && content[i + 1] == '\n')
        return QByteArrayLiteral("\r\n");
    return QByteArrayLiteral("\r");
}

// QSaveFile writes beside the target under the target's name plus "." and six random letters
// or digits; a writer killed before its rename leaves such a file behind. Six lowercase
// letters or six digits ("Palvora.ini.backup", "Palvora.ini.202405") are far more likely a
// copy the user made than a random name, so those are left alone.
bool isLeftoverTempFile(const QString &name, const QString &iniName)
{
    if (name.size() != iniName.size() + 7 || !name.startsWith(iniName)
        || name.at(iniName.size()) != QLatin1Char('.'))
        return false;
    int lower = 0;
    int digits = 0;
    for (qsizetype i = iniName.size() + 1; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            ++lower;
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (!(c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return false;
    }
    return lower < 6 && digits < 6;
}

void removeLeftoverTempFiles(const QString &dirPath, const QString &iniName)
{
    const QDir dir(dirPath);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (isLeftoverTempFile(name, iniName))
            QFile::remove(dir.filePath(name));
    }
}

// The rename is only durable once the directory entry is on disk. Returns the error, if any.
QString syncDirectory(const QString &dirPath)
{
    const int fd = ::open(QFile::encodeName(dirPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    // Some file systems cannot sync a directory at all; that is no failure of ours.
    const int error = errno;
    const bool ok = rc == 0 || error == EINVAL || error == ENOTSUP || error == EROFS;
    ::close(fd);
    return ok ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

// A live QLockFile holder keeps an flock on the lock file from the moment it creates the file
// until it unlocks. QLockFile itself only spots a dead holder by the PID written in the file;
// a writer killed after creating the file but before writing its PID leaves an empty file
// that QLockFile gives up only after the stale time. Nobody holding the flock says the same
// at once. The age check leaves a new holder the moment between its create and its flock.
bool removeAbandonedLock(const QString &lockPath)
{
    constexpr qint64 MinAgeNs = 250 * 1000 * 1000;
    const QByteArray native = QFile::encodeName(lockPath);
    struct stat before;
    if (::stat(native.constData(), &before) != 0)
        return false;
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 ageNs = (qint64(now.tv_sec) - qint64(before.st_mtim.tv_sec)) * 1000000000
        + (qint64(now.tv_nsec) - qint64(before.st_mtim.tv_nsec));
    if (ageNs < MinAgeNs)
        return false;

    // The same guard QLockFile takes to remove a stale lock, so that two waiters never both
    // remove and one of them deletes the other's fresh lock.
    QLockFile guard(lockPath + QStringLiteral(".rmlock"));
    if (!guard.tryLock(0))
        return false;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held;
    struct stat current;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0
        && ::stat(native.constData(), &current) == 0 && held.st_dev == current.st_dev
        && held.st_ino == current.st_ino)
        removed = ::unlink(native.constData()) == 0;
    ::close(fd);
    return removed;
}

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
        if (removeAbandonedLock(lock.fileName()))
            continue;
        if (waited.elapsed() >= timeoutMs)
            return false;
        QThread::usleep(1000 + QRandomGenerator::global()->bounded(4000));
    }
}

} // namespace

IniFile::IniFile(const QString &fileName) : m_fileName(fileName)
{
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        m_content = file.readAll();
        if (file.error() != QFileDevice::NoError)
            m_content.clear();
    }
}

std::optional<QByteArray> IniFile::lookup(QByteArrayView content, QByteArrayView section,
                                          QByteArrayView key)
{
    LineReader reader(content);
    Line line;
    bool inSection = false;
    while (reader.next(line)) {
        const ParsedLine parsed = parse(content.sliced(line.begin, line.end - line.begin));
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

std::optional<QByteArray> IniFile::withValue(QByteArrayView content, QByteArrayView section,
                                             QByteArrayView key, QByteArrayView value)
{
    if (holdsLineBreakOrNul(value) || !isUsableName(key) || key.contains('=')
        || key.front() == '[' || key.front() == ';' || key.front() == '#'
        || !isUsableName(section) || section.contains(']'))
        return std::nullopt;

    const QByteArray keyLine = key.toByteArray() + '=' + encodedValue(value);
    const QByteArray eol = lineEndOf(content);
    QByteArray result = content.toByteArray();

    LineReader reader(content);
    Line line;
    bool inSection = false;
    bool sectionSeen = false;
    Line insertAfter; // the section header or its last key line
    while (reader.next(line)) {
        const ParsedLine parsed = parse(content.sliced(line.begin, line.end - line.begin));
        if (parsed.kind == LineKind::Section) {
            if (inSection)
                break;
            if (!sectionSeen && sameName(parsed.name, section)) {
                inSection = sectionSeen = true;
                insertAfter = line;
            }
        } else if (inSection && parsed.kind == LineKind::Key) {
            if (sameName(parsed.name, key)) {
                result.replace(line.begin, line.end - line.begin, keyLine);
                return result;
            }
            insertAfter = line;
        }
    }

    if (sectionSeen) {
        if (insertAfter.next == insertAfter.end) // the file ends in that line, without a break
            result.insert(insertAfter.next, eol + keyLine);
        else
            result.insert(insertAfter.next, keyLine + eol);
        return result;
    }

    if (!result.isEmpty() && !result.endsWith('\n') && !result.endsWith('\r')
        && result != QByteArrayView(Bom, 3))
        result += eol;
    result += '[' + section.toByteArray() + ']' + eol + keyLine + eol;
    return result;
}

std::optional<qint32> IniFile::parseInteger(QByteArrayView text)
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
            v = v * 16 + quint64(digit);
            if (v > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return qint32(quint32(v)); // all 32 bits: $FFFFFFFF is -1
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
    return qint32(v);
}

std::optional<QByteArray> IniFile::value(QByteArrayView section, QByteArrayView key) const
{
    return lookup(m_content, section, key);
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
    return parseInteger(*text).value_or(defaultValue);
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
    m_errorString.clear();
    // Refuse what cannot be stored before anything touches the disk.
    for (const auto &[key, value] : values) {
        if (!withValue(QByteArrayView(), section, key, value))
            return fail(QStringLiteral("a value with a line break or NUL cannot be stored"));
    }

    const QFileInfo info(m_fileName);
    const QString dirPath = info.absolutePath();
    if (!QDir().mkpath(dirPath))
        return fail(QStringLiteral("cannot create the folder %1").arg(dirPath));

    QLockFile lock(m_fileName + QStringLiteral(".lock"));
    lock.setStaleLockTime(StaleLockMs);
    if (!takeLock(lock, m_lockTimeoutMs)) {
        return fail(lock.error() == QLockFile::LockFailedError
                        ? QStringLiteral("another process holds the file locked")
                        : QStringLiteral("cannot create the lock file"));
    }

    removeLeftoverTempFiles(dirPath, info.fileName());

    // Another process may have written since this object read the file: start from what is
    // on disk now, so that its keys survive.
    QByteArray current;
    if (QFileInfo::exists(m_fileName)) {
        QFile file(m_fileName);
        if (!file.open(QIODevice::ReadOnly))
            return fail(file.errorString());
        current = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return fail(file.errorString());
    }

    std::optional<QByteArray> updated = current;
    for (const auto &[key, value] : values) {
        updated = withValue(*updated, section, key, value);
        if (!updated)
            return fail(QStringLiteral("the value cannot be stored"));
    }

    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(*updated) != updated->size()) {
        file.cancelWriting();
        return fail(file.errorString());
    }
    if (!file.commit())
        return fail(file.errorString());
    if (const QString error = syncDirectory(dirPath); !error.isEmpty())
        return fail(error);

    m_content = *updated;
    return true;
}

bool IniFile::writeInteger(QByteArrayView section, QByteArrayView key, qint32 value)
{
    return writeString(section, key, QByteArray::number(value));
}
