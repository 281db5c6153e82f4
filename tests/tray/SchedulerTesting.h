#pragma once

#include "core/settings/TqzPrjInfo.h"
#include "SessionFakes.h"
#include "TestEnvironment.h"
#include "tray/BreakScheduler.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

// What the tests that drive a BreakScheduler of their own stand on.
namespace SchedulerTesting {

// Fresh for every test, so that facts and time start over: its own folders and settings, a
// session whose facts the test sets, and time that moves only when the test says.
struct Ground
{
    TestEnvironment env;
    FakeSession session;
    FakeClock clock;
};

// The test's settings file, holding only this [PROGRAM] section.
inline void writeSettings(const QByteArray &programSection)
{
    const QString path = TqzPrjInfo::locate().iniFileName;
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(TestEnvironment::writeBytes(path, "[PROGRAM]\n" + programSection));
}

// Counts the breaks started in `launches` (and keeps the words of each in `words` when
// given); a break is on the screen while `breakOnScreen` says so. An error the scheduler
// reports fails the test: none of these runs expects one.
inline BreakScheduler::Hooks countingHooks(int &launches, const bool &breakOnScreen,
                                           QList<QStringList> *words = nullptr)
{
    BreakScheduler::Hooks hooks;
    hooks.launchShow = [&launches, words](const QStringList &launchWords) {
        ++launches;
        if (words)
            words->append(launchWords);
        return true;
    };
    hooks.breakRunning = [&breakOnScreen] { return breakOnScreen; };
    hooks.bringBreakForward = [] { return false; };
    hooks.reportError = [](const QString &message) { QFAIL(qPrintable(message)); };
    return hooks;
}

} // namespace SchedulerTesting
