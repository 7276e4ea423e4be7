/*
 * Holds one session in memory and tells listeners when it is set or cleared. The shared instance
 * is created at the first instance() call and lives until destroy(); a later instance() call makes
 * a new one with no session carried over.
 */
#include "services/session/sessionmanager.h"

#include "utils/logger.h"

namespace Tillora::Services::Session {

using Utils::Logger;

SessionManager *SessionManager::s_instance = nullptr;

SessionManager *SessionManager::instance()
{
    if (!s_instance)
        s_instance = new SessionManager();
    return s_instance;
}

void SessionManager::destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

SessionManager::SessionManager(QObject *parent)
    : QObject(parent)
{
}

SessionManager::~SessionManager()
{
    // The constructor is public, so another manager may exist; its end must not reset the shared
    // pointer.
    if (s_instance == this)
        s_instance = nullptr;
}

void SessionManager::setCurrentSession(const Models::Session &session)
{
    // Stored before the signal goes out, so a slot that calls currentSession() already sees the
    // new session.
    m_session = session;
    Logger::instance()->info(QStringLiteral("SessionManager: Session set - ID=%1, Machine=%2 (%3), User=%4")
                                 .arg(QString::number(session.id), session.machineName,
                                      QString::number(session.machineId), session.userName));
    emit sessionChanged(session);
}

void SessionManager::clearSession()
{
    m_session = Models::Session();
    Logger::instance()->info(QStringLiteral("SessionManager: Session cleared"));
    emit sessionCleared();
}

const Models::Session &SessionManager::currentSession() const { return m_session; }

bool SessionManager::hasActiveSession() const
{
    return m_session.id > 0 && m_session.machineId > 0 && m_session.userId > 0;
}

} // namespace Tillora::Services::Session
