#include "show/BreakKeys.h"

#include "core/Logging.h"

#include <QApplication>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

BreakKeys::Clock monotonicClock()
{
    QElapsedTimer timer;
    timer.start();
    return [timer] { return timer.elapsed(); };
}

bool isKeyEvent(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease
        || type == QEvent::ShortcutOverride;
}

} // namespace

BreakKeys::BreakKeys(Clock clock, Grab grab, QObject *parent)
    : QObject(parent),
      m_clock(clock ? std::move(clock) : monotonicClock()),
      m_grabPolicy(grab),
      m_checkTimer(new QTimer(this))
{
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(ActivationWaitMs);
    connect(m_checkTimer, &QTimer::timeout, this, &BreakKeys::checkActivation);
}

BreakKeys::~BreakKeys()
{
    release();
}

void BreakKeys::watch(QWidget *window)
{
    if (!window)
        return;
    m_windows.append(window);
    watchTree(window);
}

void BreakKeys::watchTree(QWidget *widget)
{
    // Installing twice still calls the filter once.
    widget->installEventFilter(this);
    const QList<QWidget *> children = widget->findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(this);
}

void BreakKeys::takeKeyboard()
{
    if (m_running || m_ended)
        return;
    m_running = true;
    m_start = m_clock();
    m_heldInGrace.clear();
    QWidget *window = m_windows.isEmpty() ? nullptr : m_windows.first().data();
    if (!window)
        return;
    window->raise();
    window->activateWindow();
    // Without blocking: the window manager answers in its own time.
    m_checkTimer->start();
}

void BreakKeys::release()
{
    m_running = false;
    m_ended = true;
    m_checkTimer->stop();
    if (!m_grabbed)
        return;
    m_grabbed = false;
    for (const QPointer<QWidget> &window : std::as_const(m_windows)) {
        if (window && QWidget::keyboardGrabber() == window)
            window->releaseKeyboard();
    }
    qCInfo(lcKeys, "keyboard grab released");
}

bool BreakKeys::watchedWindowActive() const
{
    const QWidget *active = QApplication::activeWindow();
    if (!active)
        return false;
    for (const QPointer<QWidget> &window : m_windows) {
        if (window == active)
            return true;
    }
    return false;
}

void BreakKeys::checkActivation()
{
    if (!m_running || m_grabbed || watchedWindowActive())
        return;
    if (m_grabPolicy == Grab::OnX11 && QGuiApplication::platformName() != QLatin1String("xcb"))
        return; // elsewhere nobody may take the keyboard without the focus
    grab();
}

void BreakKeys::grab()
{
    QWidget *window = m_windows.isEmpty() ? nullptr : m_windows.first().data();
    if (!window || !window->isVisible())
        return;
    // The X server refuses a grab while someone else holds one (a menu that is open) or the
    // window is not mapped yet: try again a little later, for as long as the break lasts.
    QWindow *handle = window->windowHandle();
    const bool platformGrab = handle && handle->setKeyboardGrabEnabled(true);
    if (!platformGrab && m_grabPolicy == Grab::OnX11) {
        qCInfo(lcKeys, "the keyboard cannot be grabbed yet; trying again");
        m_checkTimer->start();
        return;
    }
    // Also inside Qt: the keys go to this window whichever of ours has the focus.
    window->grabKeyboard();
    m_grabbed = true;
    qCInfo(lcKeys, "the break was not given the focus: keyboard grabbed");
}

bool BreakKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ChildAdded) {
        // A widget added to a watched window later (a notice, a cover's contents) is watched
        // too: a key must not find a way around the filter through it.
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            watchTree(static_cast<QWidget *>(child));
        return false;
    }
    if (type == QEvent::WindowActivate && m_running) {
        qCInfo(lcKeys, "the break has the keyboard focus");
        return false;
    }
    if (type == QEvent::WindowDeactivate && m_running && !m_grabbed) {
        // The focus went elsewhere mid-break (another program's window popped up): look again
        // once things have settled, since it may only have moved to another break window.
        m_checkTimer->start();
        return false;
    }
    if (!isKeyEvent(type))
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::ShortcutOverride) {
        // Claimed, so that no shortcut of this program fires; the press follows and is
        // handled below.
        key->accept();
        return true;
    }
    if (handleKey(key))
        Q_EMIT endRequested();
    key->accept();
    return true;
}

bool BreakKeys::handleKey(QKeyEvent *event)
{
    const int key = event->key();
    if (event->type() == QEvent::KeyRelease) {
        if (!event->isAutoRepeat())
            m_heldInGrace.remove(key);
        return false;
    }
    if (!m_running)
        return false;
    const qint64 ms = m_clock() - m_start;
    // Only the keys that may end a break are named: what else is typed is nobody's business.
    const char *name = key == Qt::Key_Escape ? "Escape" : key == Qt::Key_F4 ? "F4" : "a key";
    if (ms < GraceMs) {
        m_heldInGrace.insert(key);
        qCInfo(lcKeys, "%s at %lld ms: swallowed in the first seconds", name, ms);
        return false;
    }
    if (event->isAutoRepeat() || m_heldInGrace.contains(key)) {
        qCInfo(lcKeys, "%s at %lld ms: swallowed, held since the first seconds", name, ms);
        return false;
    }
    if (!endsBreak(event)) {
        qCInfo(lcKeys, "%s at %lld ms: swallowed", name, ms);
        return false;
    }
    qCInfo(lcKeys, "%s at %lld ms: ends the break", name, ms);
    return true;
}

bool BreakKeys::endsBreak(const QKeyEvent *event) const
{
    // Keys of the keypad carry a modifier of their own that says nothing about the person.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        return (mods & ~Qt::ShiftModifier) == Qt::NoModifier;
    case Qt::Key_F4:
        return mods == Qt::AltModifier;
    default:
        return false;
    }
}
