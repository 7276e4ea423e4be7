#include "services/print/printerprofiles.h"

#include <array>

namespace Tillora::Services::Print {

namespace {

struct KnownModel
{
    quint16 vendorId;
    quint16 productId;
    const char *modelName;
    int charsPerLine; // font A: 48 on 80 mm paper, 32 on 58 mm
};

constexpr std::array<KnownModel, 10> kKnownModels{{
    {0x04B8, 0x0202, "Epson TM-T88V", 48},
    {0x04B8, 0x0E03, "Epson TM-T20", 48},
    {0x04B8, 0x0E15, "Epson TM-T20II", 48},
    {0x04B8, 0x0E11, "Epson TM-T82", 48},
    {0x0519, 0x0003, "Star TSP100", 48},
    {0x1504, 0x0006, "Bixolon SRP-350", 48},
    {0x154F, 0x0517, "SNBC BTP-R180", 48},
    {0x0FE6, 0x811E, "Xprinter XP-80C", 48},
    {0x0416, 0x5011, "Xprinter XP-58IIH", 32},
    {0x28E9, 0x0289, "Gprinter GP-5890X", 32},
}};

} // namespace

std::optional<PrinterProfile> PrinterProfiles::lookup(quint16 vendorId, quint16 productId)
{
    for (const KnownModel &model : kKnownModels) {
        if (model.vendorId == vendorId && model.productId == productId)
            return PrinterProfile{model.vendorId, model.productId, QString::fromLatin1(model.modelName), model.charsPerLine};
    }
    return std::nullopt;
}

} // namespace Tillora::Services::Print
