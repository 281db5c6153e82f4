/*
 * Collects the session facts into one value and lets several backends answer as one.
 * SessionStateSet asks its backends in the order they were added, separately for each fact, so one
 * result can mix answers from different backends. facts() calls the virtual getters and therefore
 * works unchanged on a single backend or on a set.
 */
#include "session/SessionState.h"

SessionFacts SessionState::facts() const
{
    SessionFacts facts;
    // Only a definite Yes overrides idleness; Unknown leaves the backend's own answer in place. In
    // the overriding case idleSince keeps its default.
    if (idleInhibited() != Known::Yes) {
        facts.idle = idle();
        facts.idleSince = idleSince();
    } else {
        facts.idle = Known::No;
    }
    facts.locked = locked();
    facts.fullscreen = fullscreen();
    facts.doNotDisturb = doNotDisturb();
    facts.cameraInUse = cameraInUse();
    facts.microphoneInUse = microphoneInUse();
    return facts;
}

SessionStateSet::SessionStateSet(QObject *parent) : SessionState(parent) {}

void SessionStateSet::add(SessionState *backend)
{
    backend->setParent(this);
    // Hands over the current threshold, so a backend added after setIdleThreshold() does not keep
    // its own default.
    backend->setIdleThreshold(idleThreshold());
    m_backends.append(backend);
    connect(backend, &SessionState::changed, this, &SessionState::changed);
    connect(backend, &SessionState::aboutToSleep, this, &SessionState::aboutToSleep);
    connect(backend, &SessionState::resumed, this, &SessionState::resumed);
}

QList<SessionState *> SessionStateSet::backends() const
{
    QList<SessionState *> out;
    for (const QPointer<SessionState> &backend : m_backends) {
        // A QPointer turns null when its backend is deleted elsewhere; such entries are skipped
        // rather than removed from m_backends.
        if (backend)
            out.append(backend.data());
    }
    return out;
}

void SessionStateSet::setIdleThreshold(qint64 ms)
{
    // The base class keeps the value, which add() reads for later backends.
    SessionState::setIdleThreshold(ms);
    for (SessionState *backend : backends())
        backend->setIdleThreshold(ms);
}

template <typename Fact>
SessionState::Known SessionStateSet::first(Fact fact) const
{
    for (SessionState *backend : backends()) {
        // A No ends the search just as a Yes does: answers of Unknown, No, Yes give No.
        const Known known = (backend->*fact)();
        if (known != Known::Unknown)
            return known;
    }
    return Known::Unknown;
}

SessionState::Known SessionStateSet::idle() const { return first(&SessionState::idle); }

std::optional<qint64> SessionStateSet::idleSince() const
{
    // From the backend that answered idle(), so the two always agree.
    for (SessionState *backend : backends()) {
        if (backend->idle() != Known::Unknown)
            return backend->idleSince();
    }
    return std::nullopt;
}

std::optional<qint64> SessionStateSet::lastInputMs()
{
    // The backend that tells idle sees the input that counts (Mutter's sees every window's,
    // XWayland's only X11 clients'): a later one that does not tell idle is not asked.
    for (SessionState *backend : backends()) {
        // If this backend cannot name a time, the result is empty even when a later one could.
        if (backend->idle() != Known::Unknown)
            return backend->lastInputMs();
    }
    return std::nullopt;
}

SessionState::Known SessionStateSet::locked() const { return first(&SessionState::locked); }
SessionState::Known SessionStateSet::fullscreen() const { return first(&SessionState::fullscreen); }
SessionState::Known SessionStateSet::doNotDisturb() const { return first(&SessionState::doNotDisturb); }
SessionState::Known SessionStateSet::cameraInUse() const { return first(&SessionState::cameraInUse); }
SessionState::Known SessionStateSet::microphoneInUse() const
{
    return first(&SessionState::microphoneInUse);
}

SessionState::Known SessionStateSet::idleInhibited() const
{
    return first(&SessionState::idleInhibited);
}
