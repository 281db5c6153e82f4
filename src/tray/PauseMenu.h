#pragma once

#include <QObject>

class QAction;
class QMenu;

// The tray menu's pause entries: a submenu "Pause breaks" with the lengths a person picks
// from, and in its place "Resume breaks" while a pause holds. It only asks; the tray
// controller pauses the policy and stores the pause.
class PauseMenu : public QObject
{
    Q_OBJECT

public:
    // Appends the entries to `menu`, which outlives this object.
    PauseMenu(QMenu &menu, QObject *parent = nullptr);

    // Shows "Resume breaks" instead of the submenu while paused.
    void setPaused(bool paused);
    QMenu *pauseMenu() const { return m_pauseMenu; }
    QAction *resumeAction() const { return m_resume; }

Q_SIGNALS:
    void pauseForRequested(int minutes);
    void pauseUntilTomorrowRequested();
    void pauseUntilResumedRequested();
    void resumeRequested();

private:
    QMenu *m_pauseMenu = nullptr;
    QAction *m_resume = nullptr;
};
