#include "platform/linux/DisplayCheck.h"

#include <QByteArray>
#include <QtGlobal>

QString missingDisplayMessage()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return {}; // offscreen, vnc, eglfs...: these need no display server
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("Palvora: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    return {};
}
