#pragma once

#include <QStringList>

// Collects the show's log lines (category palvora.show) while a test runs; other messages go
// on to the handler that was installed before.
class ShowLog
{
public:
    static void install();   // also switches the category on
    static void clear();
    static QStringList lines();
    static int count(const QString &prefix);
};
