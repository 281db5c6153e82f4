#include "platform/BreakGuard.h"

#include "platform/NoticeServer.h"
#include "platform/PrivateRuntimeDir.h"

namespace {

// The asking process waits this long at most: a holder that hangs must not hang the tray.
constexpr int kRequestBudgetMs = 500;

// A client that has not sent its byte by then is dropped. The cheap check connects and
// leaves without a word, which ends the connection at once anyway.
constexpr int kClientPatienceMs = 2000;

} // namespace

BreakGuard::BreakGuard(const QString &runtimeDir, QObject *parent)
    : QObject(parent),
      m_channel(runtimeDir, QStringLiteral("break"),
                {QStringLiteral("keep to one break at a time"), QStringLiteral("This break"),
                 QStringLiteral("one-break guard")})
{
}

BreakGuard::BreakGuard(QObject *parent) : BreakGuard(PrivateRuntimeDir::defaultPath(), parent) {}

BreakGuard::~BreakGuard() = default;

bool BreakGuard::tryTake()
{
    const bool heldBefore = m_channel.holdsLock();
    switch (m_channel.take()) {
    case LockedChannel::Take::Busy:
        return false;
    case LockedChannel::Take::Unguarded:
        return true;
    case LockedChannel::Take::Held:
        break;
    }
    if (heldBefore)
        return true;
    NoticeServer *server = m_channel.listen(
        kClientPatienceMs, 1, QStringLiteral("Preview will not bring this break to the front."));
    if (server)
        connect(server, &NoticeServer::noticeReceived, this, &BreakGuard::bringForwardRequested);
    return true;
}

void BreakGuard::release()
{
    m_channel.release();
}

bool BreakGuard::isBreakRunning() const
{
    return m_channel.anyoneListening(kRequestBudgetMs);
}

bool BreakGuard::requestBringForward() const
{
    return m_channel.send(0, kRequestBudgetMs);
}
