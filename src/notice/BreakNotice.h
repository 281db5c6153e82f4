#pragma once

#include <QObject>
#include <QString>

// The notice a person gets shortly before a break, with its three choices. The tray
// controller shows it when the break policy says the notice is due and closes it when the
// break starts or the policy moves on; how it reaches the screen (a desktop notification, a
// small window of our own) is the implementation's business.
class BreakNotice : public QObject
{
    Q_OBJECT
public:
    explicit BreakNotice(QObject *parent = nullptr) : QObject(parent) {}

    // What a notice says and offers.
    struct Offer
    {
        int secondsLeft = 0;     // the break comes in this many seconds
        bool canPostpone = false;
        int postponeMinutes = 0; // names the Postpone choice
        QString capText = {};    // empty, or says that the break was held as long as allowed
        bool canSkip = true;     // a strict break cannot be skipped
        bool shortBreak = false; // a short eye break, not a picture break
    };

    // Shows the notice, or replaces the one that is up. Start now is always offered, Postpone
    // and Skip as `offer` says.
    virtual void show(const Offer &offer) = 0;
    // Takes the notice away; nothing when none is up.
    virtual void close() = 0;

    // The notice's words, the same wherever it appears.
    static QString line(qint64 secondsLeft, const QString &capText, bool shortBreak = false);
    static QString startNowText();
    static QString postponeText(int minutes);
    static QString skipText();

Q_SIGNALS:
    void startNow();
    void postpone();
    void skip();
};
