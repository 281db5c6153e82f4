#include "platform/linux/XdgAutostart.h"

#include "core/PalvoraError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <optional>
#include <utility>

namespace {

const char *const FailedToSet = "Failed to set data for 'Palvora'";
const char *const InvalidDataType = "Invalid data type for 'Palvora'";

struct StoredEntry
{
    enum State { Missing, Invalid, Valid };
    State state = Missing;
    QString exec;         // after the string-value escapes, before the Exec quoting
    bool disabled = false;
};

// The string-value escapes of a desktop file: \s \n \t \r \\.
QString unescapeValue(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        switch (raw[++i].unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: out += c; out += raw[i]; break;
        }
    }
    return out;
}

QString escapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c; break;
        }
    }
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QLatin1String("\\s"));
    return out;
}

// The file's text, when it is UTF-8 without a NUL byte.
std::optional<QString> readUtf8Text(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The keys of the main group that count; of each, only the first counts.
struct KeysSeen
{
    bool exec = false;
    bool hidden = false;
    bool gnomeEnabled = false;
};

void takeKey(StoredEntry &entry, KeysSeen &seen, QStringView key, const QString &value)
{
    if (key == QLatin1String("Exec") && !std::exchange(seen.exec, true)) {
        entry.exec = value;
    } else if (key == QLatin1String("Hidden") && !std::exchange(seen.hidden, true)) {
        if (value == QLatin1String("true"))
            entry.disabled = true;
    } else if (key == QLatin1String("X-GNOME-Autostart-enabled")
               && !std::exchange(seen.gnomeEnabled, true)) {
        if (value == QLatin1String("false"))
            entry.disabled = true;
    }
}

// Takes the main group's keys into `entry`; whether the text is a desktop entry at all.
bool parseEntry(const QString &text, StoredEntry &entry)
{
    bool inMainGroup = false;
    bool seenGroup = false;
    KeysSeen seen;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // The main group has to come first; anything else before it is not an entry.
            if (!seenGroup && line != QLatin1String("[Desktop Entry]"))
                return false;
            inMainGroup = !seenGroup;
            seenGroup = true;
            continue;
        }
        if (!seenGroup)
            return false;
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        takeKey(entry, seen, line.left(eq).trimmed(), unescapeValue(line.mid(eq + 1).trimmed()));
    }
    return seenGroup;
}

// Reads only what deciding needs: whether a desktop entry stands there, its Exec, and
// whether it is switched off. Opens nothing that is not a regular file (a FIFO would block).
StoredEntry readEntry(const QString &path)
{
    StoredEntry entry;
    const QFileInfo info(path);
    if (!info.exists())
        return entry;
    entry.state = StoredEntry::Invalid;
    if (!info.isFile())
        return entry;
    const std::optional<QString> text = readUtf8Text(path);
    if (text && parseEntry(*text, entry))
        entry.state = StoredEntry::Valid;
    return entry;
}

bool needsQuoting(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (argument.isEmpty())
        return true;
    for (const QChar c : argument) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || reserved.contains(c))
            return true;
    }
    return false;
}

} // namespace

XdgAutostart::XdgAutostart(QString entryPath, QString executable)
    : m_entryPath(std::move(entryPath)), m_executable(std::move(executable))
{
}

QString XdgAutostart::defaultPath()
{
    // Not the menu entry's id (org.palvora.Palvora): the entries users already have carry
    // this name, and under a new one the checkbox would no longer see or remove them.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/autostart/palvora.desktop");
}

QString XdgAutostart::execValue(const QString &program)
{
    QString out;
    const bool quote = needsQuoting(program);
    if (quote)
        out += QLatin1Char('"');
    for (const QChar c : program) {
        if (c == QLatin1Char('%')) {
            out += QLatin1String("%%");
            continue;
        }
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                      || c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        out += c;
    }
    if (quote)
        out += QLatin1Char('"');
    return out;
}

QByteArray XdgAutostart::entryText(const QString &program)
{
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Palvora\n"
                                        "Comment=Reminds you to take a break and shows your pictures\n"
                                        "Exec=%1\n"
                                        "Icon=palvora\n"
                                        "Terminal=false\n")
                             .arg(escapeValue(execValue(program)));
    return text.toUtf8();
}

bool XdgAutostart::isEnabled() const
{
    const StoredEntry entry = readEntry(m_entryPath);
    return entry.state == StoredEntry::Valid && !entry.disabled;
}

void XdgAutostart::apply(bool enabled) const
{
    const StoredEntry entry = readEntry(m_entryPath);
    if (!enabled) {
        // Something else at our path starts nothing at login, and it is not ours to remove.
        if (entry.state == StoredEntry::Valid && !QFile::remove(m_entryPath)
            && QFileInfo::exists(m_entryPath))
            throw PalvoraError(QString::fromLatin1(FailedToSet));
        return;
    }

    if (entry.state == StoredEntry::Invalid)
        throw PalvoraError(QString::fromLatin1(InvalidDataType));
    if (entry.state == StoredEntry::Valid && !entry.disabled
        && entry.exec == execValue(m_executable))
        return;

    const QFileInfo info(m_entryPath);
    if (!QDir().mkpath(info.absolutePath()))
        throw PalvoraError(QString::fromLatin1(FailedToSet));
    // An entry linked to a system-wide desktop file is replaced by our own file; writing
    // through the link would change the file it points to.
    if (info.isSymLink() && !QFile::remove(m_entryPath))
        throw PalvoraError(QString::fromLatin1(FailedToSet));

    QSaveFile file(m_entryPath);
    const QByteArray text = entryText(m_executable);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw PalvoraError(QString::fromLatin1(FailedToSet));
}
