/*
 * Merges several session sources into one state. Facts are computed from the sources on each call;
 * the one stored copy, m_told, serves to decide whether a source's change alters the merged result
 * and so deserves a changed() of its own. Sleep and resume signals are passed straight through.
 */
#include "session/linux/SessionStateUnion.h"

SessionStateUnion::SessionStateUnion(QObject *parent) : SessionState(parent) {}

void SessionStateUnion::add(SessionState *source)
{
    source->setParent(this);
    // Done before the connections below, so a changed() that the source emits while taking the
    // threshold is not forwarded.
    source->setIdleThreshold(idleThreshold());
    m_sources.append(source);
    // What a source knows already when it joins is nobody's news yet.
    m_told = facts();
    connect(source, &SessionState::changed, this, &SessionStateUnion::sourceChanged);
    connect(source, &SessionState::aboutToSleep, this, &SessionState::aboutToSleep);
    connect(source, &SessionState::resumed, this, &SessionState::resumed);
}

void SessionStateUnion::setIdleThreshold(qint64 ms)
{
    // Stored in the base as well, because add() hands idleThreshold() to sources that join later.
    SessionState::setIdleThreshold(ms);
    for (SessionState *source : std::as_const(m_sources))
        source->setIdleThreshold(ms);
}

SessionState::Known SessionStateUnion::anySays(Fact fact) const
{
    // Yes ends the search, while No only replaces Unknown and the loop goes on: No, Unknown, Yes
    // gives Yes; Unknown, No gives No; no sources at all gives Unknown.
    Known result = Known::Unknown;
    for (const SessionState *source : m_sources) {
        const Known known = (source->*fact)();
        if (known == Known::Yes)
            return Known::Yes;
        if (known == Known::No)
            result = Known::No;
    }
    return result;
}

SessionStateUnion::Facts SessionStateUnion::facts() const
{
    Facts out{};
    for (std::size_t i = 0; i < kFacts.size(); ++i)
        out[i] = anySays(kFacts[i]);
    return out;
}

void SessionStateUnion::sourceChanged()
{
    const Facts now = facts();
    if (now == m_told)
        return;
    // Updated before the signal, so a listener that causes another source change is compared with
    // the facts it is just being told.
    m_told = now;
    Q_EMIT changed();
}

SessionState::Known SessionStateUnion::idle() const { return anySays(&SessionState::idle); }

std::optional<qint64> SessionStateUnion::idleSince() const
{
    // Order of add() decides: the first idle source answers, even if its own time is nullopt.
    for (const SessionState *source : m_sources) {
        if (source->idle() == Known::Yes)
            return source->idleSince();
    }
    return std::nullopt;
}

std::optional<qint64> SessionStateUnion::lastInputMs()
{
    std::optional<qint64> latest;
    for (SessionState *source : std::as_const(m_sources)) {
        // A source that cannot tell idle is not asked, which also spares the wait where
        // lastInputMs() is a blocking call.
        if (source->idle() == Known::Unknown)
            continue;
        const std::optional<qint64> last = source->lastInputMs();
        // The larger time is the more recent input: 4000 and 9000 give 9000.
        if (last && (!latest || *last > *latest))
            latest = last;
    }
    return latest;
}

SessionState::Known SessionStateUnion::locked() const { return anySays(&SessionState::locked); }
SessionState::Known SessionStateUnion::fullscreen() const
{
    return anySays(&SessionState::fullscreen);
}
SessionState::Known SessionStateUnion::doNotDisturb() const
{
    return anySays(&SessionState::doNotDisturb);
}
SessionState::Known SessionStateUnion::cameraInUse() const
{
    return anySays(&SessionState::cameraInUse);
}
SessionState::Known SessionStateUnion::microphoneInUse() const
{
    return anySays(&SessionState::microphoneInUse);
}
SessionState::Known SessionStateUnion::idleInhibited() const
{
    return anySays(&SessionState::idleInhibited);
}
