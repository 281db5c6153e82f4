/*
 * Builds the pause entries once and turns a click on one into a signal. A click alone does not
 * swap the entries: they change only when setPaused() is called.
 */
#include "tray/PauseMenu.h"

#include <QAction>
#include <QMenu>

PauseMenu::PauseMenu(QMenu &menu, QObject *parent) : QObject(parent)
{
    // The submenu is the tray menu's child widget and goes with it.
    m_pauseMenu = menu.addMenu(QStringLiteral("Pause breaks"));
    const struct
    {
        const char *text;
        int minutes;
    } lengths[] = {{"30 min", 30}, {"1 hour", 60}, {"2 hours", 120}};
    for (const auto &length : lengths) {
        // Copied for the lambda, which runs long after the loop variable is gone.
        const int minutes = length.minutes;
        m_pauseMenu->addAction(QString::fromLatin1(length.text), this,
                               [this, minutes] { Q_EMIT pauseForRequested(minutes); });
    }
    m_pauseMenu->addAction(QStringLiteral("Until tomorrow"), this,
                           &PauseMenu::pauseUntilTomorrowRequested);
    m_pauseMenu->addAction(QStringLiteral("Until I resume"), this,
                           &PauseMenu::pauseUntilResumedRequested);
    m_resume = menu.addAction(QStringLiteral("Resume breaks"), this, &PauseMenu::resumeRequested);
    setPaused(false);
}

void PauseMenu::setPaused(bool paused)
{
    // The submenu's entry in the tray menu is its menuAction(), so that is what gets hidden.
    m_pauseMenu->menuAction()->setVisible(!paused);
    m_resume->setVisible(paused);
}
