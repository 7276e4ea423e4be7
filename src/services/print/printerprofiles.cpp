/*
 * Finds the usable line width of a USB receipt printer in one fixed table, keyed by vendor and
 * product id together. Both functions copy table rows into PrinterProfile values, so a new model
 * needs only a new row here.
 */
#include "services/print/printerprofiles.h"

#include <array>

namespace Tillora::Services::Print {

namespace {

struct KnownModel
{
    quint16 vendorId;
    quint16 productId;
    const char *modelName;
    int charsPerLine; // font A; dot-matrix heads print fewer
};

// The array size must follow the number of rows: a larger one still compiles and adds zero-filled
// rows, which ids of 0 and 0 would match with a null name.
constexpr std::array<KnownModel, 10> kKnownModels{{
    {0x04B8, 0x0202, "Epson UB-U02III (TM-T70/T82/T88IV)", 48},
    {0x04B8, 0x0E15, "Epson TM-U220 (dot-matrix)", 33},
    {0x04B8, 0x0E02, "Epson TM-T20", 48},
    {0x04B8, 0x0E28, "Epson TM-T82", 48},
    {0x04B8, 0x0E03, "Epson TM-T88V", 48},
    {0x0519, 0x0001, "Star TSP143", 48},
    {0x0519, 0x0003, "Star mC-Print3", 48},
    {0x1504, 0x0006, "Bixolon SRP-275 (dot-matrix)", 42},
    {0x1504, 0x0011, "Bixolon SRP-330", 48},
    {0x154F, 0x154F, "SNBC BTP-R580", 48},
}};

} // namespace

// Vendor 0x04B8 with product 0x0E15 gives 33 characters.
std::optional<PrinterProfile> PrinterProfiles::lookup(quint16 vendorId, quint16 productId)
{
    for (const KnownModel &model : kKnownModels) {
        if (model.vendorId == vendorId && model.productId == productId)
            return PrinterProfile{model.vendorId, model.productId, QString::fromLatin1(model.modelName), model.charsPerLine};
    }
    return std::nullopt;
}

QList<PrinterProfile> PrinterProfiles::knownModels()
{
    QList<PrinterProfile> models;
    for (const KnownModel &model : kKnownModels)
        models << PrinterProfile{model.vendorId, model.productId, QString::fromLatin1(model.modelName), model.charsPerLine};
    return models;
}

} // namespace Tillora::Services::Print
