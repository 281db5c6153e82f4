/*
 * Reads and edits one named value under two keys of HKEY_CURRENT_USER and derives from both
 * whether the program starts at logon. Nothing is cached: isEnabled() and apply() read the
 * registry at each call, decode the raw bytes with textOf(), take the program out of the text with
 * programOf() and compare it with m_executable through samePath(). A failed read looks like a
 * missing value, while a failed write or removal throws PalvoraError.
 */
#include "platform/windows/RunKeyAutostart.h"

#include "core/PalvoraError.h"

#include <QDir>

#include <qt_windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <utility>

namespace {

const char *const FailedToSet = "Failed to set data for 'Palvora'";
const char *const InvalidDataType = "Invalid data type for 'Palvora'";
const wchar_t *const ValueName = L"Palvora";

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

// One value as stored: its type and its bytes; no type when it is not there.
struct StoredValue
{
    // Decides whether data counts: a read that fails midway can leave bytes there without a type.
    std::optional<DWORD> type;
    QByteArray data;
};

StoredValue readValue(const QString &key)
{
    StoredValue value;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(key).c_str(), 0, KEY_QUERY_VALUE, &handle)
        != ERROR_SUCCESS)
        return value;
    DWORD type = 0;
    DWORD size = 0;
    // Without a buffer this call yields only the size in bytes, which sizes the buffer for the
    // first round of the loop.
    LSTATUS status = RegQueryValueExW(handle, ValueName, nullptr, &type, nullptr, &size);
    // Another writer may make the value longer between the two calls.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        value.data.resize(qsizetype(size));
        // On ERROR_MORE_DATA this call has put the larger size into size, so the next round has
        // room for it.
        status = RegQueryValueExW(handle, ValueName, nullptr, &type,
                                  reinterpret_cast<BYTE *>(value.data.data()), &size);
        if (status == ERROR_SUCCESS) {
            // The value may also have become shorter since its size was asked; the cut drops the
            // unused zero bytes.
            value.data.truncate(qsizetype(size));
            value.type = type;
            break;
        }
    }
    RegCloseKey(handle);
    return value;
}

// The text of a string value; the registry does not promise a terminating NUL, and what
// follows a NUL is not part of the text. REG_EXPAND_SZ is expanded as Windows does at logon.
QString textOf(const StoredValue &value)
{
    // The division drops an odd last byte: 7 bytes give 3 characters. The wstring adds its own
    // terminator, so wcslen() below stops even when the stored data has none.
    std::wstring text(std::size_t(value.data.size()) / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), value.data.constData(), text.size() * sizeof(wchar_t));
    text.resize(std::wcslen(text.c_str()));
    if (value.type != DWORD(REG_EXPAND_SZ))
        return QString::fromStdWString(text);
    // The count includes the terminating NUL, which the later resize removes. If expansion fails,
    // the text is returned with its variables as stored.
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    std::wstring expanded(needed, L'\0');
    if (needed == 0 || ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed) == 0)
        return QString::fromStdWString(text);
    expanded.resize(std::wcslen(expanded.c_str()));
    return QString::fromStdWString(expanded);
}

bool isText(const StoredValue &value)
{
    return value.type == DWORD(REG_SZ) || value.type == DWORD(REG_EXPAND_SZ);
}

// Task Manager's "off": a binary record whose first byte is odd.
bool switchedOff(const StoredValue &approved)
{
    // A record that is missing, empty or of another type does not count as off.
    return approved.type == DWORD(REG_BINARY) && !approved.data.isEmpty()
        && (static_cast<unsigned char>(approved.data.at(0)) & 1) != 0;
}

bool samePath(const QString &a, const QString &b)
{
    // Compares spelling only, without asking the file system: C:\Apps\.\P.exe equals
    // c:/apps/p.exe, but a path through a link differs from its target.
    return QDir::cleanPath(QDir::fromNativeSeparators(a))
               .compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), Qt::CaseInsensitive)
        == 0;
}

void writeText(const QString &key, const QString &text)
{
    HKEY handle = nullptr;
    // Creates the key when it is missing, so a first write needs no preparation.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, wide(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &handle, nullptr)
        != ERROR_SUCCESS)
        throw PalvoraError(QString::fromLatin1(FailedToSet));
    const std::wstring data = wide(text);
    // The size is in bytes and includes the terminator: 3 characters give (3 + 1) * 2 = 8.
    const auto bytes = DWORD((data.size() + 1) * sizeof(wchar_t));
    const LSTATUS status = RegSetValueExW(handle, ValueName, 0, REG_SZ,
                                          reinterpret_cast<const BYTE *>(data.c_str()), bytes);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS)
        throw PalvoraError(QString::fromLatin1(FailedToSet));
}

// Nothing to do when the key or the value is not there.
void removeValue(const QString &key)
{
    HKEY handle = nullptr;
    LSTATUS status =
        RegOpenKeyExW(HKEY_CURRENT_USER, wide(key).c_str(), 0, KEY_SET_VALUE, &handle);
    if (status == ERROR_FILE_NOT_FOUND)
        return;
    if (status == ERROR_SUCCESS) {
        // A value that is already gone gives ERROR_FILE_NOT_FOUND, which the check below accepts
        // as success.
        status = RegDeleteValueW(handle, ValueName);
        RegCloseKey(handle);
    }
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        throw PalvoraError(QString::fromLatin1(FailedToSet));
}

} // namespace

RunKeyAutostart::RunKeyAutostart(QString runKey, QString approvedKey, QString executable)
    : m_runKey(std::move(runKey)), m_approvedKey(std::move(approvedKey)),
      m_executable(std::move(executable))
{
}

QString RunKeyAutostart::defaultRunKey()
{
    return QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

QString RunKeyAutostart::defaultApprovedKey()
{
    return QStringLiteral(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
}

QString RunKeyAutostart::commandLine(const QString &program)
{
    // A Windows path cannot hold a double quote, so quoting needs no escapes.
    return QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"');
}

std::optional<QString> RunKeyAutostart::programOf(const QString &commandLine)
{
    const QString text = commandLine.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Unquoted text is not split at spaces, so C:\P.exe -x comes back whole and then fails the
    // comparison with the executable.
    if (!text.startsWith(QLatin1Char('"')))
        return text.contains(QLatin1Char('"')) ? std::nullopt : std::optional<QString>(text);
    const qsizetype close = text.indexOf(QLatin1Char('"'), 1);
    if (close < 0 || !QStringView(text).mid(close + 1).trimmed().isEmpty())
        return std::nullopt;
    // For "ab" in quotes the closing quote is at 3, so two characters are taken from position 1.
    return text.mid(1, close - 1);
}

bool RunKeyAutostart::isEnabled() const
{
    const StoredValue run = readValue(m_runKey);
    if (!isText(run))
        return false;
    const std::optional<QString> program = programOf(textOf(run));
    // The approved key is read only once the Run value is known to start this executable.
    return program && samePath(*program, m_executable) && !switchedOff(readValue(m_approvedKey));
}

void RunKeyAutostart::apply(bool enabled) const
{
    const StoredValue run = readValue(m_runKey);
    // A missing value has no type and is not counted here, so enabling may create it.
    const bool notOurs = run.type && !isText(run);
    if (!enabled) {
        if (!notOurs) {
            // The Run value goes first: if its removal throws, the "off" record is still there and
            // keeps the program from starting.
            removeValue(m_runKey);
            removeValue(m_approvedKey);
        }
        return;
    }
    if (notOurs)
        throw PalvoraError(QString::fromLatin1(InvalidDataType));
    const std::optional<QString> program = run.type ? programOf(textOf(run)) : std::nullopt;
    // A value that already names this executable keeps its spelling, quoted or not. One with
    // arguments after the quoted path yields no program and is overwritten.
    if (!program || !samePath(*program, m_executable))
        writeText(m_runKey, commandLine(m_executable));
    // Without a record Windows runs the value, as it does for one that says "on".
    if (switchedOff(readValue(m_approvedKey)))
        removeValue(m_approvedKey);
}
