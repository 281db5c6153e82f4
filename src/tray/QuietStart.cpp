#include "tray/QuietStart.h"

#include "core/Clock.h"
#include "session/SessionState.h"
#include "tray/PolicyLog.h"

#include <QTimer>

namespace {

// Input paused this long is a quiet moment: the end of a sentence, a hand moving from the
// mouse to the keyboard, not merely the gap between two keystrokes.
constexpr qint64 QuietMs = 1500;
// How often the last input is asked for while a break waits: a quiet moment is seen at most
// this late.
constexpr int QuietPollMs = 250;

} // namespace

QuietStart::QuietStart(SessionState &session, const Clock &clock, PolicyLog &log, QObject *parent)
    : QObject(parent), m_session(session), m_clock(clock), m_log(log)
{
    m_poll = new QTimer(this);
    m_poll->setObjectName(QStringLiteral("tmrQuietStart"));
    m_poll->setInterval(QuietPollMs);
    connect(m_poll, &QTimer::timeout, this, &QuietStart::tmrQuietStartTimer);
}

bool QuietStart::startNowOrWait(int quietStartSeconds)
{
    if (m_poll->isActive())
        return false;
    if (quietStartSeconds <= 0 || quietNow())
        return true;
    m_waitStart = m_clock.monotonicMs();
    m_longestSeconds = quietStartSeconds;
    m_log.line(QStringLiteral("break waits for a quiet moment"));
    m_poll->start();
    return false;
}

bool QuietStart::waiting() const
{
    return m_poll->isActive();
}

void QuietStart::cancel(const QString &why)
{
    if (!m_poll->isActive())
        return;
    m_poll->stop();
    if (!why.isEmpty())
        m_log.line(why);
}

bool QuietStart::quietNow() const
{
    // A desktop that cannot say when the last input came cannot say it is still coming.
    const std::optional<qint64> lastInput = m_session.lastInputMs();
    return !lastInput || m_clock.monotonicMs() - *lastInput >= QuietMs;
}

void QuietStart::tmrQuietStartTimer()
{
    if (!m_poll->isActive())
        return;
    const qint64 waited = m_clock.monotonicMs() - m_waitStart;
    if (quietNow()) {
        m_log.line(QStringLiteral("quiet moment: break starts"));
    } else if (waited >= qint64(m_longestSeconds) * 1000) {
        m_log.line(QStringLiteral("no quiet moment within %1 s: break starts").arg(m_longestSeconds));
    } else {
        return;
    }
    m_poll->stop();
    Q_EMIT quietMoment();
}
