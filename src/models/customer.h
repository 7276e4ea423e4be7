#pragma once

#include <QMetaType>
#include <QString>

namespace Tillora::Models {

// A store member (loyalty customer) as the middleware describes it. Id 0 is
// "no member": every sale starts with a default Customer.
struct Customer
{
    int id = 0;
    QString number;
    QString name;
    QString address;
    QString phone;
    int reward = 0;
    int loyaltyCardId = 0;
    QString loyaltyCardCode;
    double loyaltyPoints = 0.0;
    int loyaltyProgramId = 0;
    QString loyaltyProgramName;

    Customer() = default;
    Customer(int memberId, const QString &memberNumber, const QString &memberName)
        : id(memberId), number(memberNumber), name(memberName) {}
};

} // namespace Tillora::Models

Q_DECLARE_METATYPE(Tillora::Models::Customer)
