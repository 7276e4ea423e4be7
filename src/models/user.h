#pragma once

#include <QString>

namespace Tillora::Models {

// The signed-in cashier, from the current-user reply.
struct User
{
    int id = 0;
    QString username;
    QString name;
    QString address;
    QString phone;
    QString email;
    int employeeId = 0;
    QString jobTitle;
    QString employeeName;
    QString permission; // exactly "admin" is an administrator
    bool twoFactorEnabled = false;
    bool isSuperuser = false;

    User() = default;
    User(int userId, const QString &userName, const QString &displayName)
        : id(userId), username(userName), name(displayName) {}
};

} // namespace Tillora::Models
