#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class BreakControl;
class BreakScheduler;
class ControlSession;

// The resident program's answers to the command line. A request is one line of words, the
// option's name without its dashes and its value: "status", "status json follow",
// "pause 30", "pause tomorrow", "break-now", ... The first line of every answer is "ok" or
// "refused <why>"; after "ok" come the lines the asker prints: the status line the tray
// shows, after the request has been carried out.
class ControlAnswers : public QObject
{
    Q_OBJECT

public:
    struct Reply
    {
        enum class Follow {
            None, // the answer is whole: the conversation closes
            Text, // a status line whenever the line changes
            Json, // a JSON object whenever the state or the status line changes
        };
        QList<QByteArray> lines;
        Follow follow = Follow::None;
    };

    // `control` and `scheduler` outlive the answers.
    ControlAnswers(BreakControl &control, BreakScheduler &scheduler, QObject *parent = nullptr);

    // A request the program answers with something of its own (the history window): `act`
    // returns an empty text when it was done, else why not.
    void addRequest(const QByteArray &verb, std::function<QString()> act);

    Reply answer(const QByteArray &request);
    // Answers the conversation's request, and keeps writing to it while it follows.
    void serve(ControlSession *session);

private:
    QByteArray statusLine() const;
    QByteArray jsonLine() const;
    Reply done(const QString &refusal) const;

    BreakControl &m_control;
    BreakScheduler &m_scheduler;
    QHash<QByteArray, std::function<QString()>> m_extra;
};
