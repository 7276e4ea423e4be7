#pragma once

#include <QString>
#include <QVariantMap>

namespace Tillora::Services::Cashier {

// One bank card terminal ("EDC") as the settings keep it under
// "settings/edc_profiles": its name, its bank and how it is reached (serial
// port, TCP address or the wireless service). A plain value; nothing here
// validates it. A usable profile has an id and a bank; the empty profile
// (both empty, baud 115200) is what every lookup that finds nothing returns.
struct EdcProfile
{
    static constexpr int DefaultBaud = 115200;

    QString id; // UUID, 36 characters without braces
    QString name;
    QString bank; // "AUTO", "BCA", "BNI", "BSI", "MANDIRI", "BRI" (any case)
    QString connection; // "serial", "tcp" or "wireless"; anything else connects as serial
    QString port; // serial device name
    int baud = DefaultBaud;
    QString tcp_host;
    int tcp_port = 0;
    QString ws_url;
    QString api_key; // never logged or shown
    QString private_key_path;
    QString mid;
    QString pos_serial;
    QString edc_id;

    bool isUsable() const { return !id.isEmpty() && !bank.isEmpty(); }

    // All 14 keys; "baud" and "tcp_port" as ints, the rest as text.
    QVariantMap toVariantMap() const;
    // Missing "connection" reads as "serial", missing "baud" as 115200; a
    // number given as text is converted, other text gives 0.
    static EdcProfile fromVariantMap(const QVariantMap &map);

    // Whether a saved copy of this profile would reach the terminal
    // differently, so a live connection built from the old one must go.
    bool sameConnectionAs(const EdcProfile &other) const;

    bool operator==(const EdcProfile &other) const;
    bool operator!=(const EdcProfile &other) const { return !(*this == other); }
};

} // namespace Tillora::Services::Cashier
