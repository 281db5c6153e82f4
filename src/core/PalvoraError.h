#pragma once

#include <QString>
#include <stdexcept>

// An error a user can hit, worded for the user. Thrown by our own code (a failed settings
// write, a picture that cannot be read) and always caught by the handler that started the
// work: it never travels through Qt's event dispatch.
class PalvoraError : public std::runtime_error
{
public:
    explicit PalvoraError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
