#pragma once

#include "models/session.h"

#include <QObject>

namespace Tillora::Services::Session {

// Process-wide holder of the cash session the program works in. The login
// fills it; the main window's logout and a confirmed session close empty it.
// It never talks to the middleware and stores nothing on disk.
class SessionManager final : public QObject
{
    Q_OBJECT
public:
    static SessionManager *instance();
    static void destroy();

    explicit SessionManager(QObject *parent = nullptr);
    ~SessionManager() override;

    void setCurrentSession(const Models::Session &session);
    void clearSession();
    const Models::Session &currentSession() const;

    // Session, machine and user ids all above 0. The status is deliberately not
    // part of it: whether the cashier may work is decided on the session the
    // middleware reports as current (ids above 0 and status 0).
    bool hasActiveSession() const;

signals:
    void sessionChanged(const Tillora::Models::Session &session);
    void sessionCleared();

private:
    Models::Session m_session;

    static SessionManager *s_instance;
};

} // namespace Tillora::Services::Session
