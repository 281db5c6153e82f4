/*
 * Ends a failure message with a full stop where needed, then sends one line to both stderr and a
 * message box.
 */
#include "forms/ErrorBox.h"

#include "core/settings/TqzPrjInfo.h"

#include <QMessageBox>

#include <cstdio>

QString ErrorBox::text(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() <= u'.')
        return message;
    return message + QLatin1Char('.');
}

void ErrorBox::show(QWidget *parent, const QString &message)
{
    const QString line = text(message);
    std::fprintf(stderr, "%s\n", qPrintable(line));
    // Flushed first, because critical() blocks until the box is closed.
    std::fflush(stderr);
    QMessageBox::critical(parent, TqzPrjInfo::TitleText(), line);
}
