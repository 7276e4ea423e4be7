#pragma once

#include <QDateTime>
#include <QString>

namespace Tillora::Services::Session {

// A session close whose end the program has not seen through: written to disk
// before the close goes to the middleware, so that a crash or a kill at any
// later moment (the answer lost, the report not yet printed) is found at the
// next login. Cleared only once settled: the closing report was taken by the
// printer or the cashier declined it, or the middleware said the session is
// still open or refused the close in its own words. One mark per user profile
// ("pending_session_close.json" beside the pending-sale files), written
// durably like them.
struct SessionCloseMark
{
    int sessionId = 0;
    double closingBalance = 0.0; // Rupiah, as counted
    QString notes;
    QDateTime createdAt;

    bool isValid() const { return sessionId > 0; }

    static QString path();
    // False (with why) when it could not be put on disk.
    static bool write(const SessionCloseMark &mark, QString *error = nullptr);
    // The mark on disk; invalid when there is none or it cannot be read.
    static SessionCloseMark read();
    static bool exists();
    static void clear();
};

} // namespace Tillora::Services::Session
