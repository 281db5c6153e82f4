#include "core/walk/FolderListing.h"

#include "core/PathBytes.h"
#include "core/walk/FolderEntryRules.h"
#include "core/windows/WinHandle.h"

#include <windows.h>

#include <cwchar>

// The Windows form of FolderListing.cpp: the same entry kinds, links and cancel behaviour,
// with names handed on as UTF-8.

using FolderEntryRules::isPictureName;
using FolderEntryRules::SettleNs;

namespace {

// Windows counts 100 ns ticks since 1601; the listing's moments are nanoseconds since 1970.
constexpr qint64 TicksFrom1601To1970 = 116444736000000000LL;

qint64 nsSince1970(qint64 ticks)
{
    return (ticks - TicksFrom1601To1970) * 100;
}

// What the program needs to know of one entry, links followed.
struct EntryInfo
{
    bool ok = false;
    bool isDir = false;
    bool isRegular = false;
    FolderStamp stamp;
};

EntryInfo entryInfo(const QByteArray &path)
{
    EntryInfo info;
    if (path.isEmpty())
        return info;
    // Opened for its attributes only, sharing everything: a listing must never stand in the
    // way of the person renaming or removing what it looks at. Links are followed, as the
    // walk follows them; FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened at all.
    const FileHandle handle(::CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.isOpen())
        return info;
    BY_HANDLE_FILE_INFORMATION byHandle;
    FILE_BASIC_INFO basic;
    if (!::GetFileInformationByHandle(handle.get(), &byHandle)
        || !::GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &basic, sizeof basic))
        return info;
    info.ok = true;
    info.isDir = byHandle.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    info.isRegular = !info.isDir && ::GetFileType(handle.get()) == FILE_TYPE_DISK;
    info.stamp.id = FolderId{byHandle.dwVolumeSerialNumber,
                             (quint64(byHandle.nFileIndexHigh) << 32) | byHandle.nFileIndexLow};
    info.stamp.changedNs = nsSince1970(basic.ChangeTime.QuadPart);
    return info;
}

QByteArray childPath(const QByteArray &folderPath, const QByteArray &name)
{
    if (folderPath.endsWith('/') || folderPath.endsWith('\\'))
        return folderPath + name;
    return folderPath + '/' + name;
}

// Starts the listing; an empty find handle with *empty set when the folder holds nothing.
HANDLE findFirst(const QByteArray &folderPath, WIN32_FIND_DATAW *data, bool *empty)
{
    // "C:" + "/*" is the drive's root, where "C:" alone would be the drive's current folder.
    const HANDLE find = ::FindFirstFileExW(widePath(childPath(folderPath, "*")).c_str(),
                                           FindExInfoBasic, data, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    // Only an empty drive root has not even "." and "..".
    *empty = find == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND;
    return find;
}

// Symbolic links and junctions lead elsewhere; other reparse points (cloud placeholders,
// deduplicated files) are the files and folders they stand in for.
bool isLink(const WIN32_FIND_DATAW &data)
{
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        && (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK
            || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

// Besides dot folders: what Explorer hides as the system's own ("$RECYCLE.BIN" and
// "System Volume Information" at a drive's root), so that a drive chosen as the picture folder
// never shows deleted pictures from the recycle bin.
bool isSystemFolder(const WIN32_FIND_DATAW &data)
{
    constexpr DWORD hiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (data.dwFileAttributes & hiddenSystem) == hiddenSystem;
}

} // namespace

qint64 folderClockNs()
{
    FILETIME now;
    ::GetSystemTimePreciseAsFileTime(&now);
    return nsSince1970(qint64((quint64(now.dwHighDateTime) << 32) | now.dwLowDateTime));
}

FolderListing listFolderStartedAt(const QByteArray &folderPath, qint64 startedNs,
                                  const std::atomic_bool *cancel)
{
    FolderListing listing;
    const EntryInfo self = entryInfo(folderPath);
    if (!self.ok || !self.isDir)
        return listing;

    WIN32_FIND_DATAW data;
    bool empty = false;
    const FindHandle find(findFirst(folderPath, &data, &empty));
    if (!find.isOpen() && !empty)
        return listing;
    listing.ok = true;
    listing.self = self.stamp.id;
    listing.stamp = self.stamp;
    listing.stampSettled = listing.stamp.changedNs < startedNs - SettleNs;
    if (empty)
        return listing;

    for (bool more = true; more; more = ::FindNextFileW(find.get(), &data)) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            break; // the caller no longer wants the listing and drops it
        if (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0)
            continue;
        const QByteArray name = nameBytes(data.cFileName);

        bool isDir = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        EntryInfo target;
        if (isLink(data)) {
            // Links are followed; a broken one is passed over, though it still marks the
            // listing: its target may turn up later.
            listing.hasLinks = true;
            target = entryInfo(childPath(folderPath, name));
            if (!target.ok)
                continue;
            isDir = target.isDir;
        }

        if (isDir && !FolderEntryRules::isHiddenFolderName(name.constData()) && !isSystemFolder(data)) {
            // The folder's identity keeps link cycles out of the walk.
            if (!target.ok)
                target = entryInfo(childPath(folderPath, name));
            if (!target.ok)
                continue;
            listing.folders.append(name);
            listing.folderIds.append(target.stamp.id);
        } else if (isPictureName(name.constData(), size_t(name.size()))) {
            listing.pictures.append(name);
        }
    }
    return listing;
}

bool folderIdentity(const QByteArray &folderPath, FolderId *id)
{
    const EntryInfo info = entryInfo(folderPath);
    if (!info.ok || !info.isDir)
        return false;
    *id = info.stamp.id;
    return true;
}

bool folderStamp(const QByteArray &folderPath, FolderStamp *stamp)
{
    const EntryInfo info = entryInfo(folderPath);
    if (!info.ok || !info.isDir)
        return false;
    *stamp = info.stamp;
    return true;
}

bool folderOpens(const QByteArray &folderPath)
{
    const EntryInfo info = entryInfo(folderPath);
    if (!info.ok || !info.isDir)
        return false;
    WIN32_FIND_DATAW data;
    bool empty = false;
    const FindHandle find(findFirst(folderPath, &data, &empty));
    return find.isOpen() || empty;
}

bool regularFileAt(const QByteArray &path)
{
    return entryInfo(path).isRegular;
}
