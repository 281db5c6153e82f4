/*
 * Turns one line of request words into reply lines and, for a status that follows, into further
 * lines on the same conversation. answer() picks the action by the first word; the refusal text an
 * action returns goes through done(), which makes either "ok" with the status line or a single
 * refusal line. serve() writes the reply's lines first and only then closes the session or ties it
 * to the change signals.
 */
#include "control/ControlAnswers.h"

#include "platform/ControlSession.h"
#include "tray/BreakControl.h"
#include "tray/BreakScheduler.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

using Reply = ControlAnswers::Reply;

QByteArray refused(const QString &why)
{
    // One line, whatever the text: the asker reads lines.
    QString line = why;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return "refused " + line.toUtf8();
}

// "status", "status json", "status follow", "status json follow", in any order after the verb.
std::optional<Reply::Follow> statusRequest(const QList<QByteArray> &words, bool &json)
{
    bool follow = false;
    json = false;
    // Word 0 is the verb. Each option counts once: in "status json json" the second "json" fails
    // both tests and the whole request is turned down, like an unknown word.
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (words[i] == "json" && !json)
            json = true;
        else if (words[i] == "follow" && !follow)
            follow = true;
        else
            return std::nullopt;
    }
    // "status json" ends here with None while json stays true, so the caller still picks the JSON
    // line for its single answer.
    if (!follow)
        return Reply::Follow::None;
    return json ? Reply::Follow::Json : Reply::Follow::Text;
}

} // namespace

ControlAnswers::ControlAnswers(BreakControl &control, BreakScheduler &scheduler, QObject *parent)
    : QObject(parent), m_control(control), m_scheduler(scheduler)
{
}

// A second act for the same verb replaces the first. The built-in verbs are compared before this
// table is searched, so an act added as "skip" would not be reached.
void ControlAnswers::addRequest(const QByteArray &verb, std::function<QString()> act)
{
    m_extra.insert(verb, std::move(act));
}

QByteArray ControlAnswers::statusLine() const
{
    return m_scheduler.status().text.toUtf8();
}

QByteArray ControlAnswers::jsonLine() const
{
    // Compact keeps the object on one line, which the line-by-line conversation depends on.
    return QJsonDocument(m_control.json(m_control.state())).toJson(QJsonDocument::Compact);
}

Reply ControlAnswers::done(const QString &refusal) const
{
    if (!refusal.isEmpty())
        return Reply{{refused(refusal)}, Reply::Follow::None};
    // The action ran while the argument of this call was evaluated, so the status line read here
    // already shows its effect.
    return Reply{{"ok", statusLine()}, Reply::Follow::None};
}

Reply ControlAnswers::answer(const QByteArray &request)
{
    // "  pause   30 " becomes "pause" and "30". An empty request still splits into one empty word,
    // so constFirst() has something to refer to.
    const QList<QByteArray> words = request.simplified().split(' ');
    const QByteArray &verb = words.constFirst();
    // For verbs without a value: "skip now" is refused before act is called, so nothing is carried
    // out.
    const auto alone = [&](const std::function<QString()> &act) {
        if (words.size() != 1)
            return Reply{{refused(QStringLiteral("\"%1\" takes no value")
                                      .arg(QString::fromUtf8(verb)))}};
        return done(act());
    };

    if (verb == "status") {
        bool json = false;
        const std::optional<Reply::Follow> follow = statusRequest(words, json);
        if (!follow)
            return Reply{{refused(QStringLiteral("unknown status request \"%1\"")
                                      .arg(QString::fromUtf8(request)))}};
        return Reply{{"ok", json ? jsonLine() : statusLine()}, *follow};
    }
    if (verb == "pause") {
        if (words.size() != 2)
            return Reply{{refused(QStringLiteral("\"pause\" takes one value"))}};
        const QByteArray &value = words[1];
        if (value == "tomorrow")
            return done(m_control.pauseUntilTomorrow());
        if (value == "indefinitely")
            return done(m_control.pause(0));
        // toInt() clears number for text such as "soon" and for values beyond an int. 0 is refused
        // too, because pause(0) is the call that "indefinitely" makes.
        bool number = false;
        const int minutes = value.toInt(&number);
        if (!number || minutes <= 0)
            return Reply{{refused(QStringLiteral("a pause of \"%1\" minutes cannot be")
                                      .arg(QString::fromUtf8(value)))}};
        return done(m_control.pause(minutes));
    }
    if (verb == "break-now")
        return alone([this] { return m_control.breakNow(); });
    if (verb == "short-break-now")
        return alone([this] { return m_control.shortBreakNow(); });
    if (verb == "resume")
        return alone([this] { return m_control.resume(); });
    if (verb == "skip")
        return alone([this] { return m_control.skip(); });
    if (verb == "postpone")
        return alone([this] { return m_control.postpone(); });
    if (const auto extra = m_extra.constFind(verb); extra != m_extra.constEnd())
        return alone(*extra);
    return Reply{{refused(QStringLiteral("unknown request \"%1\"").arg(QString::fromUtf8(verb)))}};
}

void ControlAnswers::serve(ControlSession *session)
{
    connect(session, &ControlSession::requested, this, [this, session](const QByteArray &request) {
        const Reply reply = answer(request);
        for (const QByteArray &line : reply.lines)
            session->answer(line);
        switch (reply.follow) {
        case Reply::Follow::None:
            session->finish();
            break;
        case Reply::Follow::Json: {
            // A line when the state changes, and when only the status line does ("Next break
            // in 29 min"): a panel shows that line. The state's own change comes first (the
            // control hears the scheduler before we do), so one change makes one line.
            auto shown = std::make_shared<QByteArray>(statusLine());
            // The line is stored before it is sent, so a statusChanged that follows from the same
            // change finds it equal and writes nothing. Both connections hold their own copy of
            // the lambdas, hence the shared pointer to one text.
            const auto write = [this, session, shown] {
                *shown = statusLine();
                session->answer(jsonLine());
            };
            // The session is the context of these connections: they end when it is destroyed,
            // while the control and the scheduler go on sending signals.
            connect(&m_control, &BreakControl::stateChanged, session, write);
            connect(&m_scheduler, &BreakScheduler::statusChanged, session, [this, shown, write] {
                if (statusLine() != *shown)
                    write();
            });
            break;
        }
        case Reply::Follow::Text:
            // One connection needs no shared text: last lives in the lambda, starts as the line at
            // connect time and lets a signal with unchanged text pass in silence.
            connect(&m_scheduler, &BreakScheduler::statusChanged, session,
                    [this, session, last = statusLine()]() mutable {
                        const QByteArray line = statusLine();
                        if (line == last)
                            return;
                        last = line;
                        session->answer(line);
                    });
            break;
        }
    });
}
