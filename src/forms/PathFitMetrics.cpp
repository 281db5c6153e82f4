/*
 * Hands the callback form of FitPathToWidth a measuring function built on
 * QFontMetrics::horizontalAdvance().
 */
#include "forms/PathFitMetrics.h"

#include <QFontMetrics>

QString FitPathToWidth(const QString &path, const QFontMetrics &metrics, int maxWidth)
{
    return FitPathToWidth(
        path, [&metrics](const QString &text) { return metrics.horizontalAdvance(text); },
        maxWidth);
}
