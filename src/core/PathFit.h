#pragma once

#include <QString>

#include <functional>

// Display helpers for directory paths: "/" is the only delimiter.

// Drops one trailing "/" (a second one before it stays). "/" alone gives an empty text.
QString TrimTrailingDelimiter(const QString &path);

// Shortens a directory path with "/.../" in its middle until it fits: a text fits when its
// width is strictly less than maxWidth. The parent folder of the last name is never shown
// in a shortened result; when nothing fits the last name is returned alone, even if it is
// too wide itself. The widths come from `width`, so this stays free of fonts; the overload that
// measures with QFontMetrics lives in the ui layer (PathFitMetrics.h).
using PathWidthFunction = std::function<int(const QString &)>;
QString FitPathToWidth(const QString &path, const PathWidthFunction &width, int maxWidth);
