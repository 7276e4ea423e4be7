/*
 * Carries a message from failed parsing to its handler; raise() and clone() follow the QException
 * contract, so Qt can copy an exception and rethrow it in another thread.
 */
#pragma once

#include <QException>
#include <QString>

namespace Tillora::Utils {

// The program's only exceptions: thrown by JSON parsing, caught in the HTTP client.
class ApplicationException : public QException
{
public:
    explicit ApplicationException(const QString &message) : m_message(message) {}
    QString message() const { return m_message; }
    void raise() const override { throw *this; }
    ApplicationException *clone() const override { return new ApplicationException(*this); }

private:
    QString m_message;
};

// Both overrides are needed here too: the inherited ones would copy and throw only the base part.
class NetworkException : public ApplicationException
{
public:
    explicit NetworkException(const QString &message) : ApplicationException(message) {}
    void raise() const override { throw *this; }
    NetworkException *clone() const override { return new NetworkException(*this); }
};

} // namespace Tillora::Utils
