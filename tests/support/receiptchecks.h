#pragma once

// Checks shared by the receipt and slip tests: a stored setting, a stand-in
// receipt printer, a receipt decoded with no problems, and a receipt kept as
// a picture to look at.

#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "support/escposdecoder.h"
#include "support/printstandins.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace Tillora::Test {

// Writes one value to the settings store and syncs it.
inline void storeSetting(const QString &key, const QVariant &value)
{
    Config::Settings *store = Config::ConfigManager::instance()->settings();
    store->setValue(key, value);
    store->sync();
}

// The system's one print queue, stored as the program's receipt printer, with an "lp" that takes
// every job.
inline std::unique_ptr<PrintStandIns> receiptPrinter(const QString &queue)
{
    auto cups = std::make_unique<PrintStandIns>();
    cups->queues = {queue};
    cups->setLp();
    storeSetting(Config::Keys::SETTINGS_PRINTER_NAME, queue);
    return cups;
}

// The bytes decoded at the given paper width; a test failure names every problem.
inline DecodedReceipt decodeClean(const QByteArray &bytes, int columns = 48)
{
    DecodedReceipt r = EscPosDecoder::decode(bytes, columns);
    [&] { QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(QLatin1Char('\n')))); }();
    return r;
}

// Draws the receipt to a PNG: under TILLORA_RECEIPT_PNG ("<value>-<name>")
// to keep and look at, else in a temporary folder.
inline void keepReceiptPng(const DecodedReceipt &receipt, int columns, const QString &name)
{
    QTemporaryDir dir;
    const QString env = qEnvironmentVariable("TILLORA_RECEIPT_PNG");
    const QString path = env.isEmpty() ? dir.filePath(name) : env + QLatin1Char('-') + name;
    QVERIFY(EscPosDecoder::savePng(receipt, columns, path));
    QVERIFY(!QImage(path).isNull());
}

} // namespace Tillora::Test
