#pragma once

#include <QtGlobal>

#include <cstddef>

// What both forms of the folder lister (FolderListing.cpp, FolderListingWin.cpp) agree on.
namespace FolderEntryRules {

inline bool isPictureName(const char *name, std::size_t length)
{
    // The extension runs from the last "." to the end and must read ".jpg" ignoring ASCII
    // case: "x.JPG" is a picture, "x.jpg.bak" and "x.jpeg" are not.
    if (length < 4 || name[length - 4] != '.')
        return false;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; };
    return lower(name[length - 3]) == 'j' && lower(name[length - 2]) == 'p'
        && lower(name[length - 1]) == 'g';
}

// Dot folders (".cache", ".git") hold no one's pictures and are not entered.
inline bool isHiddenFolderName(const char *name)
{
    return name[0] == '.';
}

// File times tick coarsely (up to two seconds on FAT): a stamp this much older than the
// listing cannot be shared with a change made during or after it.
constexpr qint64 SettleNs = qint64(5) * 1000000000;

} // namespace FolderEntryRules
