/*
 * Turns response codes into English text through one hash that is filled on the first lookup and
 * shared by later ones. responseCodeDescription looks the code up and declinedText builds the
 * wording for a code without an entry. Neither calls the other, so the choice to fall back on an
 * empty description lies with the caller.
 */
#include "ecrlib/iso8583.h"

#include <QHash>

namespace EcrLib::Iso8583 {

namespace {

// The returned reference stays valid after the call because the hash is static; being const, it
// can be read by several threads at once without a lock.
const QHash<QString, QString> &table()
{
    // A function-local static: built once, thread-safe, then only read.
    static const QHash<QString, QString> codes = [] {
        // Codes are text, not numbers, so a leading zero is part of the key: "05" has an entry,
        // "5" has none. Gaps such as "16" to "18" give an empty description.
        static const char *const rows[][2] = {
            {"00", "Approved"},
            {"01", "Refer to Card Issuer"},
            {"02", "Refer to Card Issuer, Special Condition"},
            {"03", "Invalid Merchant"},
            {"04", "Pick Up Card"},
            {"05", "Do Not Honor"},
            {"06", "Error"},
            {"07", "Pick Up Card, Special Condition"},
            {"08", "Honor with ID"},
            {"09", "Request in Progress"},
            {"10", "Partial Approval"},
            {"11", "VIP Approval"},
            {"12", "Invalid Transaction"},
            {"13", "Invalid Amount"},
            {"14", "Invalid Card Number"},
            {"15", "No Such Issuer"},
            {"19", "Re-enter Transaction"},
            {"21", "No Action Taken"},
            {"25", "Unable to Locate Record"},
            {"28", "File is Temporarily Unavailable"},
            {"30", "Format Error"},
            {"39", "No Credit Account"},
            {"41", "Pick Up Card (Lost Card)"},
            {"43", "Pick Up Card (Stolen Card)"},
            {"51", "Insufficient Funds"},
            {"52", "No Checking Account"},
            {"53", "No Savings Account"},
            {"54", "Expired Card"},
            {"55", "Incorrect PIN"},
            {"57", "Transaction Not Permitted to Cardholder"},
            {"58", "Transaction Not Permitted to Terminal"},
            {"59", "Suspected Fraud"},
            {"61", "Exceeds Withdrawal Amount Limit"},
            {"62", "Restricted Card"},
            {"63", "Security Violation"},
            {"65", "Exceeds Withdrawal Frequency Limit"},
            {"68", "Response Received Too Late"},
            {"75", "Allowable PIN Tries Exceeded"},
            {"76", "Unable to Locate Previous Message"},
            {"77", "Previous Message Located but Inconsistent"},
            {"78", "Blocked, First Used"},
            {"80", "Bad CVV"},
            {"81", "PIN Cryptographic Error"},
            {"82", "Incorrect CVV"},
            {"83", "Unable to Verify PIN"},
            {"84", "Invalid Authorization Life Cycle"},
            {"85", "No Reason to Decline"},
            {"86", "PIN Validation Not Possible"},
            {"87", "Purchase Amount Only, No Cash Back Allowed"},
            {"88", "Cryptographic Failure"},
            {"89", "Unacceptable PIN"},
            {"91", "Issuer or Switch Inoperative"},
            {"92", "Financial Institution Not Found for Routing"},
            {"93", "Transaction Cannot be Completed"},
            {"94", "Duplicate Transmission"},
            {"95", "Reconcile Error"},
            {"96", "System Malfunction"},
            {"98", "MAC Error"},
            {"99", "Contact Acquirer Security Department"},
        };
        QHash<QString, QString> map;
        // insert replaces the value of an existing key, so if a code stood in two rows the lower
        // one would win. fromLatin1 reads one character per byte, so the texts must stay within
        // Latin-1.
        for (const auto &row : rows)
            map.insert(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]));
        return map;
    }();
    return codes;
}

} // namespace

// The match is exact: " 51" or an empty code gets the default-constructed QString that value()
// returns for a missing key.
QString responseCodeDescription(const QString &code)
{
    return table().value(code);
}

// The code goes in as it is, without a lookup: an empty one gives "Declined ()".
QString declinedText(const QString &code)
{
    return QStringLiteral("Declined (%1)").arg(code);
}

} // namespace EcrLib::Iso8583
