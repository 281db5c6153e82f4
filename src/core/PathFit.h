#pragma once

#include <QString>

#include <functional>

class QFontMetrics;

// Display helpers for directory paths: "/" is the only delimiter.

// Drops one trailing "/" (a second one before it stays). "/" alone gives an empty text.
QString TrimTrailingDelimiter(const QString &path);

// Shortens a directory path with "/.../" in its middle until it fits: a text fits when its
// width is strictly less than maxWidth. The parent folder of the last name is never shown
// in a shortened result; when nothing fits the last name is returned alone, even if it is
// too wide itself.
using PathWidthFunction = std::function<int(const QString &)>;
QString FitPathToWidth(const QString &path, const PathWidthFunction &width, int maxWidth);
QString FitPathToWidth(const QString &path, const QFontMetrics &metrics, int maxWidth);
