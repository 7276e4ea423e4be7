/*
 * Converts a terminal profile to and from the key/value form in which the settings store it, and
 * compares profiles. The key names in the two conversions must stay the same, or a saved field
 * would come back empty or as its default.
 */
#include "services/terminal/edcprofile.h"

namespace Tillora::Services::Cashier {

QVariantMap EdcProfile::toVariantMap() const
{
    return QVariantMap{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("bank"), bank},
                       {QStringLiteral("connection"), connection},
                       {QStringLiteral("port"), port},
                       {QStringLiteral("baud"), baud},
                       {QStringLiteral("tcp_host"), tcp_host},
                       {QStringLiteral("tcp_port"), tcp_port},
                       {QStringLiteral("ws_url"), ws_url},
                       {QStringLiteral("api_key"), api_key},
                       {QStringLiteral("private_key_path"), private_key_path},
                       {QStringLiteral("mid"), mid},
                       {QStringLiteral("pos_serial"), pos_serial},
                       {QStringLiteral("edc_id"), edc_id}};
}

EdcProfile EdcProfile::fromVariantMap(const QVariantMap &map)
{
    const auto text = [&map](const char *key) { return map.value(QLatin1String(key)).toString(); };
    // toInt() of a text that is not a number gives 0, as stored lists expect.
    const auto number = [&map](const char *key, int missing) {
        // The default stands in for an absent key only: without "baud" the result is 115200, but a
        // stored "abc" gives 0.
        const auto it = map.constFind(QLatin1String(key));
        return it == map.cend() ? missing : it->toInt();
    };
    EdcProfile p;
    p.id = text("id");
    p.name = text("name");
    p.bank = text("bank");
    // A stored empty text stays empty; only an absent key becomes "serial".
    p.connection = map.contains(QStringLiteral("connection")) ? text("connection") : QStringLiteral("serial");
    p.port = text("port");
    p.baud = number("baud", DefaultBaud);
    p.tcp_host = text("tcp_host");
    p.tcp_port = number("tcp_port", 0);
    p.ws_url = text("ws_url");
    p.api_key = text("api_key");
    p.private_key_path = text("private_key_path");
    p.mid = text("mid");
    p.pos_serial = text("pos_serial");
    p.edc_id = text("edc_id");
    return p;
}

bool EdcProfile::sameConnectionAs(const EdcProfile &o) const
{
    // If either side is wireless, the wireless fields decide, and leftover port or TCP values are
    // ignored.
    if (connection == QLatin1String("wireless") || o.connection == QLatin1String("wireless"))
        return connection == o.connection && ws_url == o.ws_url && api_key == o.api_key
               && private_key_path == o.private_key_path && mid == o.mid && pos_serial == o.pos_serial
               && edc_id == o.edc_id;
    // The bank counts because it selects the protocol object. The name does not, so renaming a
    // terminal keeps its live connection.
    return bank == o.bank && connection == o.connection && port == o.port && baud == o.baud
           && tcp_host == o.tcp_host && tcp_port == o.tcp_port;
}

// Compares all stored keys, the name included; a field added to toVariantMap() is compared without
// a change here.
bool EdcProfile::operator==(const EdcProfile &o) const { return toVariantMap() == o.toVariantMap(); }

} // namespace Tillora::Services::Cashier
