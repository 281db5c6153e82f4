#pragma once

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QVariant>

// A value as the code under test sent it: D-Bus hands variants back wrapped once more.
inline QVariant dbusPlain(const QVariant &value)
{
    return value.userType() == qMetaTypeId<QDBusVariant>() ? value.value<QDBusVariant>().variant()
                                                           : value;
}

// The arguments of each call in python-dbusmock's answer to GetMethodCalls, which pairs every
// call with a time stamp the tests do not look at.
inline QList<QVariantList> dbusMockCalls(const QDBusMessage &reply)
{
    QList<QVariantList> out;
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        quint64 stamp = 0;
        QVariantList arguments;
        list.beginStructure();
        list >> stamp >> arguments;
        list.endStructure();
        QVariantList plain;
        for (const QVariant &argument : std::as_const(arguments))
            plain.append(dbusPlain(argument));
        out.append(plain);
    }
    list.endArray();
    return out;
}
