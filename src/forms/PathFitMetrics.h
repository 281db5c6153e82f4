#pragma once

#include "core/PathFit.h"

class QFontMetrics;

// FitPathToWidth measured in a font: the widths a label will really draw.
QString FitPathToWidth(const QString &path, const QFontMetrics &metrics, int maxWidth);
