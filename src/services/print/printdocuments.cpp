// The documents the print service lays out itself: the test page, the cash
// movement slip, the member redeem slip and the HTML document print.
#include "config/configmanager.h"
#include "services/config/settingsservice.h"
#include "services/print/printservice.h"
#include "services/print/receiptservice.h"
#include "services/print/receipttemplate.h"
#include "utils/logger.h"
#include "utils/print/escpos.h"

#include <QDateTime>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

#include <memory>

namespace Tillora::Services::Print {

using Utils::Print::EscPos;

namespace {

// Shared by the test setter and printReceiptStandard(); while it is empty, documents go to a real
// printer.
QString &documentPdfOutput()
{
    static QString path;
    return path;
}

// The rule character of a template text: its first character as a Latin-1
// byte (0 above U+00FF), the fallback when the text is empty.
char ruleChar(const QString &chars, char fallback)
{
    if (chars.isEmpty())
        return fallback;
    return chars.at(0).toLatin1();
}

QByteArray textLine(const QString &text) { return EscPos::text(text) + EscPos::lineFeed(1); }

QString nowText() { return QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")); }

// The slips read the printer from the stored settings, through a settings
// object of their own.
std::unique_ptr<Config::SettingsService> storedSettings()
{
    return std::make_unique<Config::SettingsService>(Tillora::Config::ConfigManager::instance());
}

} // namespace

void PrintService::setDocumentPdfOutputForTesting(const QString &pdfPath) { documentPdfOutput() = pdfPath; }

// Works without settings too: the values set below then describe an 80 mm printer with 48 columns,
// a feed of 5 and a cut at the end. The page goes out through printReceiptRaw(), which is left to
// deal with the outcome.
void PrintService::testPrint(const QString &printerName, const Config::SettingsService *settings)
{
    emit printProgress(tr("Preparing test print..."));

    // Without settings this stays default-constructed, and its separator texts still decide the
    // rules; "=" and "-" step in only where those texts are empty.
    ReceiptTemplate receiptTemplate;
    int charsPerLine = 48;
    int feedBeforeCut = 5;
    bool autoCut = true;
    QString companyName = tr("CV. Delvantra");
    QString branchName = tr("Venmira Satu");
    int paperWidth = 80;
    if (settings) {
        receiptTemplate = ReceiptTemplateManager::loadTemplate(settings);
        charsPerLine = settings->resolveCharsPerLine();
        feedBeforeCut = receiptTemplate.lineFeedBeforeCut;
        autoCut = settings->getEscPosAutoCut();
        // Only a name that is filled in replaces the default, so a half-configured store still
        // gets a complete heading.
        if (!settings->getCompanyName().isEmpty())
            companyName = settings->getCompanyName();
        if (!settings->getBranchName().isEmpty())
            branchName = settings->getBranchName();
        paperWidth = settings->getEscPosPaperWidth();
    }
    const QByteArray mainRule = EscPos::separator(ruleChar(receiptTemplate.separatorChar, '='), charsPerLine);
    const QByteArray lightRule = EscPos::separator(ruleChar(receiptTemplate.itemSeparatorChar, '-'), charsPerLine);

    QByteArray page = EscPos::init() + EscPos::alignCenter() + EscPos::textBold(true) + EscPos::textSize(1, 1);
    page += EscPos::text(companyName + QLatin1Char('\n')) + EscPos::textSize(0, 0);
    page += EscPos::text(branchName + QLatin1Char('\n')) + EscPos::textNormal();
    page += mainRule;
    page += EscPos::alignCenter() + EscPos::textBold(true) + EscPos::text(QStringLiteral("TEST PRINT\n"))
            + EscPos::textNormal();
    page += mainRule;
    page += EscPos::alignLeft() + EscPos::text(QStringLiteral("Printer: ") + printerName + QLatin1Char('\n'));
    page += EscPos::text(QStringLiteral("Date: ")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                         + QLatin1Char('\n'));
    page += EscPos::text(QStringLiteral("Paper Width: %1mm (%2 chars)\n").arg(paperWidth).arg(charsPerLine));
    page += lightRule + EscPos::text(QStringLiteral("\n"));
    page += EscPos::text(QStringLiteral("This is a test print.\nIf you can read this, your\n"
                                        "printer is working correctly.\n\n"));
    // The cutter sits above the print head, so the paper has to move on before the cut or the last
    // lines would stay in the printer.
    page += mainRule + EscPos::feedLines(feedBeforeCut);
    if (autoCut)
        page += EscPos::cutFull();
    printReceiptRaw(printerName, page);
}

void PrintService::printCashMovementReceipt(const QString &receiptNumber, const QString &movementType, double amount,
                                            const QString &reason, const QString &title)
{
    Q_UNUSED(movementType) // the title says it
    const auto settings = storedSettings();
    const QString printerName = settings->getPrinterName();
    const int w = settings->resolveCharsPerLine();

    QByteArray slip = EscPos::init() + EscPos::alignCenter() + EscPos::textBold(true) + EscPos::textSize(1, 1)
                      + EscPos::text(title) + EscPos::lineFeed(1) + EscPos::textNormal();
    slip += EscPos::separator('=', w);
    slip += EscPos::alignLeft() + EscPos::text(tr("No: %1").arg(receiptNumber)) + EscPos::lineFeed(1);
    // The time is read once while the slip is built, so both copies show the same second.
    slip += EscPos::text(tr("Waktu: %1").arg(nowText())) + EscPos::lineFeed(2);
    // The amount is grouped as in the closing report and keeps its sign: 50000 prints as "Rp
    // 50.000" and -50000 as "Rp -50.000".
    slip += EscPos::alignCenter() + EscPos::textSize(1, 1)
            + EscPos::text(tr("Jumlah: Rp %1").arg(ReceiptService::formatSignedAmount(amount))) + EscPos::lineFeed(1)
            + EscPos::textNormal() + EscPos::lineFeed(1);
    slip += EscPos::alignLeft() + EscPos::text(tr("Keterangan: %1").arg(reason)) + EscPos::lineFeed(2);
    slip += EscPos::alignCenter() + EscPos::separator('-', w) + EscPos::text(tr("Terima kasih")) + EscPos::lineFeed(3);
    // Cuts whatever the auto-cut setting says, unlike the test page, so the two copies come out as
    // separate slips.
    slip += EscPos::cutFull();

    if (printerName.isEmpty()) {
        Utils::Logger::instance()->warning(QStringLiteral("No receipt printer configured for cash movement receipt"));
        emit printFailed(tr("Receipt printer not configured"));
        return;
    }
    // One copy for the drawer, one for the cashier; the second goes out even
    // when the first failed.
    printReceiptRaw(printerName, slip);
    printReceiptRaw(printerName, slip);
}

void PrintService::printMemberRedeemSlip(const QString &title, const QStringList &lines, const QString &barcodeText)
{
    const auto settings = storedSettings();
    const QString printerName = settings->getPrinterName();
    // Checked before any layout work. With no printer name the only result is printFailed.
    if (printerName.isEmpty()) {
        emit printFailed(tr("Receipt printer not configured"));
        return;
    }
    const int w = settings->resolveCharsPerLine();

    QByteArray slip = EscPos::init() + EscPos::alignCenter() + EscPos::textBold(true) + EscPos::textSize(1, 1)
                      + EscPos::text(title) + EscPos::lineFeed(1) + EscPos::textNormal();
    slip += EscPos::separator('=', w) + EscPos::alignLeft();
    // Each line is sent as it came, without being cut or padded to the width; an empty string
    // leaves a blank line.
    for (const QString &line : lines)
        slip += textLine(line);
    slip += EscPos::lineFeed(1);
    // A code too long for one barcode still prints in its line above.
    const QByteArray barcode = barcodeText.isEmpty() ? QByteArray() : EscPos::barcodeCode128(barcodeText);
    // An empty result covers both a missing code and one that could not be encoded. The slip then
    // goes out without the barcode block, and none of its setup commands are sent.
    if (!barcode.isEmpty()) {
        // Height, width and text position are printer state that applies to the next barcode, so
        // they have to come before its bytes.
        slip += EscPos::alignCenter() + EscPos::barcodeHeight(60) + EscPos::barcodeWidth(2)
                + EscPos::barcodeHRI(false, true) + barcode + EscPos::lineFeed(1);
    }
    slip += EscPos::alignLeft() + EscPos::separator('-', w) + EscPos::text(nowText()) + EscPos::lineFeed(1);
    slip += EscPos::feedLines(3) + EscPos::cutFullWithFeed(80);
    printReceiptRaw(printerName, slip);
}

// Paints the HTML through Qt's print system instead of sending printer commands. Any step that
// fails clears ok, and the end of the method turns it into exactly one signal, printFailed or
// printCompleted.
void PrintService::printReceiptStandard(const QString &printerName, const QString &html)
{
    QPrinter printer(QPrinter::HighResolution);
    const QString pdf = documentPdfOutput();
    // A PDF path set by a test takes the place of the printer altogether, and the printer name is
    // then used only in the error log.
    if (!pdf.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    } else {
        const QStringList names = QPrinterInfo::availablePrinterNames();
        // A QPrinter starts out on the system's default printer, and a name the system does not
        // list leaves it there.
        if (names.contains(printerName))
            printer.setPrinterName(printerName);
    }
    // The sheet is fixed at 80 by 297 mm, whatever paper width the settings hold. ExactMatch keeps
    // Qt from swapping it for a standard size that is close.
    printer.setPageSize(QPageSize(QSizeF(80, 297), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);

    // Outside PDF output the name can still be empty here, when the system has no default printer
    // and the requested one was not found.
    bool ok = printer.isValid() && (!pdf.isEmpty() || !printer.printerName().isEmpty());
    if (ok) {
        QTextDocument document;
        document.setHtml(html);
        QPainter painter;
        ok = painter.begin(&printer);
        if (ok) {
            const QRectF pageRect = printer.pageRect(QPrinter::DevicePixel);
            // Lay the text out in points, then scale to the printer's dots.
            const double scale = printer.logicalDpiX() / 72.0;
            // At 600 dpi the scale is 8.33, so an 80 mm page of about 1890 dots becomes about 227
            // points wide. The painter is scaled by the same factor below, which brings the layout
            // back to full size.
            document.setPageSize(QSizeF(pageRect.width() / scale, pageRect.height() / scale));
            const int pages = qMax(1, document.pageCount());
            painter.scale(scale, scale);
            // begin() has already opened the first page, so newPage() is called only from the
            // second one on. If it fails, the loop ends after the current pass.
            for (int page = 0; page < pages && ok; ++page) {
                if (page > 0)
                    ok = printer.newPage();
                // Saving and restoring keeps the shift of one page from adding to the next, while
                // the scale set before the loop stays in force.
                painter.save();
                // The document is one tall strip. With pages about 842 points high, the second
                // page shows the part from 842 to 1684, moved up by 842 so that it starts at the
                // top of the sheet.
                const QRectF clip(0, page * document.pageSize().height(), document.pageSize().width(),
                                  document.pageSize().height());
                painter.translate(0, -clip.top());
                document.drawContents(&painter, clip);
                painter.restore();
            }
            // end() stands first so that it runs even after a failed page; the other way round, &&
            // would skip it.
            ok = painter.end() && ok;
        }
        // The state is read after end(), so an error or abort while the job was being closed
        // counts as a failure too.
        ok = ok && printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
    }
    if (!ok) {
        Utils::Logger::instance()->error(QStringLiteral("Document print failed on printer: %1").arg(printerName));
        emit printFailed(tr("Failed to send data to printer"));
        return;
    }
    emit printCompleted();
}

} // namespace Tillora::Services::Print
