#pragma once

#include "services/cashier/salepayment.h"

#include <QList>
#include <QString>

#include <optional>

namespace Tillora::Services::Cashier {

// The last completed sale of each cashier tab, kept in the profile so that
// Ctrl+P still reprints it after a crash or a restart, and a receipt a crash
// cut off is offered again. One JSON file per tab ("last_sale_tab_<id>.json",
// "last_sale.json" for a negative id), owner-only; card numbers are masked
// and the terminal's frames left out: a reprint needs no more.
class LastSaleFiles
{
public:
    struct Kept
    {
        QString path;
        SalePayment::LastSale sale;
        bool printPending = false; // the receipt had not finished printing
        QString completedAt;       // ISO time with milliseconds
    };

    // The folder of the given files; by default the application data folder.
    explicit LastSaleFiles(const QString &folder = profileFolder());
    static QString profileFolder();

    // The tab's file; the folder is made when missing.
    QString pathFor(int tabId) const;
    // Written now, as completed now; false (and why) when it could not be written.
    bool write(int tabId, const SalePayment::LastSale &sale, bool printPending, QString *error = nullptr) const;
    // Every kept sale in the folder, by file name; files without a sale are skipped.
    QList<Kept> readAll() const;
    // The sale completed last, of any tab.
    std::optional<Kept> newest() const;
    // The receipt is no longer offered; the rest of the file stays as it is.
    bool clearPrintPending(const QString &path) const;
    void removeAll() const;

private:
    QString m_folder;
};

} // namespace Tillora::Services::Cashier
