#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

class QKeyEvent;
class QTimer;
class QWidget;

// The keyboard during a break. Keys typed when a break starts must not go, blind, into the
// window the break covers, nor end the break by accident: every key that reaches a watched
// break window (or any widget in it) is swallowed here. Escape (alone or with Shift) and
// Alt+F4 ask for the end of the break, but only once its first two seconds are over, and only
// when pressed anew: a key already held down during those two seconds (an Escape held from
// before the break, auto-repeating) ends nothing until it has been let go.
//
// takeKeyboard() makes the break window the active one. Some window managers refuse a window
// that asks for the focus on its own; on X11 the keyboard is then grabbed, checked shortly
// after the window is shown and again whenever the break loses the focus, and the grab is
// released when the break ends.
class BreakKeys : public QObject
{
    Q_OBJECT
public:
    // Monotonic milliseconds; only differences count.
    using Clock = std::function<qint64()>;
    // Whether the keyboard may be grabbed when activation is refused. X11 is where a grab is
    // both possible and needed; tests on the offscreen platform allow it anywhere.
    enum class Grab { OnX11, Anywhere };

    static constexpr qint64 GraceMs = 2000;
    // How long after the window is shown it must be active before the keyboard is grabbed.
    static constexpr int ActivationWaitMs = 500;

    explicit BreakKeys(Clock clock = {}, Grab grab = Grab::OnX11, QObject *parent = nullptr);
    ~BreakKeys() override;

    // Swallows the keys of this window and its widgets (those added later too). Every break
    // window is watched; the first one watched is the one that takes the keyboard.
    void watch(QWidget *window);

    // The break starts now (the grace begins): the first watched window, already shown, is
    // raised and activated, and is checked shortly for having the keyboard.
    void takeKeyboard();
    // The break is over: no more ends are asked for, and a grab is released.
    void release();

    bool isGrabbing() const { return m_grabbed; }

Q_SIGNALS:
    // Escape or Alt+F4 after the grace: the break should end as if Close were pressed.
    void endRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchTree(QWidget *widget);
    bool handleKey(QKeyEvent *event);
    bool endsBreak(const QKeyEvent *event) const;
    bool watchedWindowActive() const;
    void checkActivation();
    void grab();

    Clock m_clock;
    Grab m_grabPolicy;
    QList<QPointer<QWidget>> m_windows;
    QTimer *m_checkTimer = nullptr;
    QSet<int> m_heldInGrace; // keys pressed in the grace and not yet let go
    qint64 m_start = 0;
    bool m_running = false;
    bool m_ended = false;
    bool m_grabbed = false;
};
