#include "platform/BreakGuard.h"

#include "platform/NoticeServer.h"
#include "platform/PrivateRuntimeDir.h"

namespace {

// The asking process waits this long at most: a holder that hangs must not hang the tray.
constexpr int kRequestBudgetMs = 500;

// A client that has not sent its byte by then is dropped. The cheap check connects and
// leaves without a word, which ends the connection at once anyway.
constexpr int kClientPatienceMs = 2000;

// What a request asks, as its one byte.
enum Request : char { BringForward = 0, End = 1, RequestKinds };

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
    NoticeServer *server =
        m_channel.listen(kClientPatienceMs, RequestKinds,
                         QStringLiteral("Preview will not bring this break to the front."));
    if (server) {
        connect(server, &NoticeServer::noticeReceived, this, [this](int kind) {
            if (kind == BringForward)
                Q_EMIT bringForwardRequested();
            else if (kind == End)
                Q_EMIT endRequested();
        });
    }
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
    return m_channel.send(BringForward, kRequestBudgetMs);
}

bool BreakGuard::requestEnd() const
{
    return m_channel.send(End, kRequestBudgetMs);
}
