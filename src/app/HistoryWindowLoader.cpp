/*
 * Loads the break history window from a separate library at run time, so that the program itself
 * does not link to it. Each place is tried in turn until one yields a window, which the caller
 * then owns; open later reaches that window through Qt's meta-object system. Without
 * PALVORA_HISTORY_WINDOW, make only reports that the build lacks it.
 */
#include "app/HistoryWindowLoader.h"

#ifdef PALVORA_HISTORY_WINDOW
#include "forms/history/HistoryWindowModule.h"
#endif

#include <QCoreApplication>
#include <QLibrary>
#include <QMetaObject>
#include <QWidget>

namespace HistoryWindowLoader {

std::unique_ptr<QWidget> make(const QString &historyPath, int days,
                              std::function<void(QWidget *, const QString &)> reportError,
                              QString &problem)
{
#ifdef PALVORA_HISTORY_WINDOW
    using namespace HistoryWindowModule;
    const QStringList places{QCoreApplication::applicationDirPath(),
                             QStringLiteral(PALVORA_HISTORY_MODULE_DIR)};
    Request request;
    request.historyPath = historyPath;
    request.days = days;
    request.reportError = std::move(reportError);
    for (const QString &place : places) {
        // Stays loaded for the rest of the run: the window's code lives there.
        QLibrary module(place + QLatin1Char('/') + QLatin1String(FileName));
        if (!module.load()) {
            // A load error is kept only if nothing was noted before, while the failures below
            // overwrite it: a module that was found but does not fit says more than a missing
            // file. The text may remain when a later place succeeds, so callers must test the
            // pointer, not `problem`.
            if (problem.isEmpty())
                problem = module.errorString();
            continue;
        }
        const auto makeWindow = reinterpret_cast<MakeWindowFunction>(module.resolve(MakeWindow));
        if (!makeWindow) {
            problem = module.errorString();
            continue;
        }
        if (QWidget *window = makeWindow(&request))
            return std::unique_ptr<QWidget>(window);
        problem = QStringLiteral("%1 is from another build of Palvora").arg(module.fileName());
    }
    return nullptr;
#else
    Q_UNUSED(historyPath)
    Q_UNUSED(days)
    Q_UNUSED(reportError)
    problem = QStringLiteral("this build has no break history window");
    return nullptr;
#endif
}

void open(QWidget &window)
{
    // The slot is called by name because the window's class is known only to the module; renaming
    // it there would still compile here.
    QMetaObject::invokeMethod(&window, "open");
}

} // namespace HistoryWindowLoader
