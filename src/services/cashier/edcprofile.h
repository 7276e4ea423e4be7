#pragma once

#include <QString>

namespace Tillora::Services::Cashier {

// A card-terminal profile as the payment screens see it: which stored
// terminal serves a payment method. A usable profile has an id and a bank;
// the empty profile (both empty) means no terminal matches.
struct EdcProfile
{
    QString id;
    QString name;
    QString bank; // "BCA", "BNI", "BSI", "MANDIRI", "BRI" or "AUTO"

    bool isUsable() const { return !id.isEmpty() && !bank.isEmpty(); }
};

} // namespace Tillora::Services::Cashier
