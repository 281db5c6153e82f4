#include "platform/InstanceGuard.h"

#include "platform/NoticeServer.h"
#include "platform/PrivateRuntimeDir.h"

namespace {

// A later copy waits this long at most for its notice to leave; it is about to end anyway,
// but a resident copy that hangs must not make every later start hang with it.
constexpr int kNoticeBudgetMs = 500;

// A client that has not sent its byte by then is dropped: a notice is one byte, written right
// after connecting.
constexpr int kDefaultClientPatienceMs = 2000;

} // namespace

QString InstanceGuard::defaultRuntimeDir()
{
    return PrivateRuntimeDir::defaultPath();
}

InstanceGuard::InstanceGuard(const QString &runtimeDir, QObject *parent)
    : QObject(parent),
      m_channel(runtimeDir, QStringLiteral("palvora"),
                {QStringLiteral("keep a single copy running"), QStringLiteral("This copy"),
                 QStringLiteral("single-copy guard")}),
      m_clientPatienceMs(kDefaultClientPatienceMs)
{
}

InstanceGuard::~InstanceGuard() = default;

void InstanceGuard::setClientPatience(int milliseconds)
{
    m_clientPatienceMs = milliseconds;
}

bool InstanceGuard::CheckSingleInstance(Notice notice)
{
    if (m_channel.take() != LockedChannel::Take::Busy)
        return true;
    NotifyRunningInstance(notice);
    return false;
}

void InstanceGuard::ListenForNotices()
{
    constexpr int kinds = int(Notice::Control) + 1;
    NoticeServer *server = m_channel.listen(
        m_clientPatienceMs, kinds,
        QStringLiteral("A second start will not open this copy's settings window."));
    if (!server)
        return;
    server->setConversationKind(int(Notice::Control));
    connect(server, &NoticeServer::conversationStarted, this, &InstanceGuard::controlRequested);
    connect(server, &NoticeServer::noticeReceived, this, [this](int kind) {
        if (kind == int(Notice::ShowSettings))
            Q_EMIT noticeReceived();
        else if (kind == int(Notice::ShowBreakOptions))
            Q_EMIT breakOptionsRequested();
        else if (kind == int(Notice::PostponeBreak))
            Q_EMIT postponeBreakRequested();
    });
}

bool InstanceGuard::NotifyRunningInstance(Notice notice)
{
    // Nobody listens: no window yet, or a socket left by a killed copy.
    return m_channel.send(char(notice), kNoticeBudgetMs);
}

ControlSession::Outcome InstanceGuard::Ask(const QByteArray &request, int answerBudgetMs,
                                           const std::function<void(const QByteArray &)> &onLine) const
{
    return m_channel.ask(char(Notice::Control), request, answerBudgetMs, onLine);
}
