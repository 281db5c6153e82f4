#pragma once

#include "session/SessionState.h"

#include <QList>

#include <array>

// Several sources of the same facts as one, where one source's yes is enough: a screen saver
// that missed the lock does not unlock what logind says is locked, and any one notification
// server's Do Not Disturb holds. A fact is No when a source says No and none says Yes, and
// Unknown when no source speaks for it. (SessionStateSet instead takes each fact from the
// first backend that knows it: backends there are alternatives, sources here are parts.)
// Listeners hear changed() only when a fact of the whole changes.
class SessionStateUnion : public SessionState
{
    Q_OBJECT
public:
    explicit SessionStateUnion(QObject *parent = nullptr);

    // Takes ownership.
    void add(SessionState *source);

    void setIdleThreshold(qint64 ms) override;
    Known idle() const override;
    // From the first source that says the person is idle.
    std::optional<qint64> idleSince() const override;
    // The latest input any source that tells idle saw: input anywhere is the person typing.
    std::optional<qint64> lastInputMs() override;
    Known locked() const override;
    Known fullscreen() const override;
    Known doNotDisturb() const override;
    Known cameraInUse() const override;
    Known microphoneInUse() const override;
    Known idleInhibited() const override;

private:
    using Fact = Known (SessionState::*)() const;
    static constexpr auto kFacts = std::to_array<Fact>(
        {&SessionState::idle, &SessionState::locked, &SessionState::fullscreen,
         &SessionState::doNotDisturb, &SessionState::cameraInUse, &SessionState::microphoneInUse,
         &SessionState::idleInhibited});
    using Facts = std::array<Known, kFacts.size()>;

    Known anySays(Fact fact) const;
    Facts facts() const;
    void sourceChanged();

    QList<SessionState *> m_sources;
    // The facts as listeners last heard them.
    Facts m_told{};
};
