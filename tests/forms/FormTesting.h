#pragma once

#include <QLatin1String>
#include <QObject>
#include <QtGlobal>

// A window's control by its object name; a missing one is said aloud, so that a renamed
// control shows up as itself and not only as a null pointer further on.
template<typename T>
T *child(QObject *window, const char *name)
{
    T *widget = window->findChild<T *>(QLatin1String(name));
    if (!widget)
        qWarning("no child %s", name);
    return widget;
}
