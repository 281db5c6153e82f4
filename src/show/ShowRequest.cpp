#include "show/ShowRequest.h"

#include <optional>

namespace {

// A short break of more than an hour is no short break, and the resident program offers
// postpones of at most 720 minutes ("Break options"); anything beyond is a fault upstream.
constexpr qint32 MaxShortSeconds = 3600;
constexpr qint32 MaxPostponeMinutes = 720;

std::optional<qint32> count(const QByteArray &word, qint32 maximum)
{
    // Plain decimal digits only: "+5", "0x10" or "5min" are not what the resident writes.
    if (word.isEmpty() || word.size() > 9)
        return std::nullopt;
    for (char c : word) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    const qint32 value = word.toInt();
    if (value < 1 || value > maximum)
        return std::nullopt;
    return value;
}

bool isWordOfOurs(const QByteArray &word)
{
    return word == "short" || word == "postpone";
}

} // namespace

ShowRequest ShowRequest::parse(const QList<QByteArray> &words)
{
    ShowRequest request;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QByteArray &word = words[i];
        qint32 *field = nullptr;
        qint32 maximum = 0;
        if (word == "short") {
            field = &request.shortSeconds;
            maximum = MaxShortSeconds;
        } else if (word == "postpone") {
            field = &request.postponeMinutes;
            maximum = MaxPostponeMinutes;
        }
        if (!field) {
            request.ignored.append(QString::fromLocal8Bit(word));
            continue;
        }
        // A word of ours that follows ("short postpone 5") is read as itself, not as a number.
        const bool hasNumber = i + 1 < words.size() && !isWordOfOurs(words[i + 1]);
        const std::optional<qint32> value =
            hasNumber ? count(words[i + 1], maximum) : std::nullopt;
        const QString asGiven = hasNumber
            ? QString::fromLocal8Bit(word + ' ' + words[i + 1])
            : QString::fromLocal8Bit(word);
        // The same word twice says two things at once: the first stands.
        if (!value || *field != 0)
            request.ignored.append(asGiven);
        else
            *field = *value;
        if (hasNumber)
            ++i;
    }
    return request;
}

QString ShowRequest::ignoredLine() const
{
    if (ignored.isEmpty())
        return {};
    QStringList quoted;
    for (const QString &part : ignored)
        quoted.append(QLatin1Char('"') + part + QLatin1Char('"'));
    return QStringLiteral("Palvora: left out of this break's request: %1")
        .arg(quoted.join(QStringLiteral(", ")));
}
