#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace Tillora::Services::Print {

// A USB receipt-printer model whose usable line width is known.
struct PrinterProfile
{
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString modelName;
    int charsPerLine = 0;
};

// The known USB receipt-printer models, looked up by vendor and product id.
class PrinterProfiles final
{
public:
    static std::optional<PrinterProfile> lookup(quint16 vendorId, quint16 productId);
    // Every known model in table order (the package's udev rule must name them all).
    static QList<PrinterProfile> knownModels();
};

} // namespace Tillora::Services::Print
