/*
 * Diverts one logging category into a list shared by all threads and guarded by a mutex. install()
 * has to run before the messages of interest are logged; clear() then separates one test's lines
 * from the next.
 */
#include "ShowLog.h"

#include <QLoggingCategory>
#include <QMutex>

namespace {

QMutex mutex;
QStringList collected;
QtMessageHandler previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "palvora.show") == 0) {
        // Qt calls the handler in whichever thread logs the message.
        const QMutexLocker lock(&mutex);
        collected << message;
        return;
    }
    if (previous)
        previous(type, context, message);
}

} // namespace

void ShowLog::install()
{
    QLoggingCategory::setFilterRules(QStringLiteral("palvora.show=true"));
    previous = qInstallMessageHandler(collect);
}

void ShowLog::clear()
{
    const QMutexLocker lock(&mutex);
    collected.clear();
}

QStringList ShowLog::lines()
{
    const QMutexLocker lock(&mutex);
    return collected;
}

int ShowLog::count(const QString &prefix)
{
    int n = 0;
    // lines() returns a copy, so the lock is not held while counting.
    for (const QString &line : lines())
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}
