// The member point redemption dialog against the development middleware
// in-process (real HTTP) and a print service whose receipt printer is a
// pseudo-terminal, the slips read back with the ESC/POS decoder.
#include "config/keys.h"
#include "services/cashier/customerapiservice.h"
#include "services/print/printservice.h"
#include "support/middlewarefixture.h"
#include "support/modalresponder.h"
#include "support/pseudoterminal.h"
#include "support/receiptchecks.h"
#include "ui/dialogs/memberredeemdialog.h"
#include "utils/print/escpos.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Tillora;
using namespace Tillora::Test;
using DevMiddleware::ScriptedReply;
using Models::Customer;
using Services::Cashier::CustomerApiService;
using Services::Print::PrintService;
using UI::Dialogs::MemberRedeemDialog;
using UI::Dialogs::formatPoints;

namespace {

// The request paths below spell out this id, so they have to change along with it.
constexpr int kMemberId = 9801;
const QString kMemberName = QStringLiteral("Rina Redeem");
const QString kMemberNumber = QStringLiteral("M9801");
const QString kMemberPath = QStringLiteral("/api/v1/members/9801");
const QString kCatalogPath = QStringLiteral("/api/v1/members/9801/redeem-catalog");
const QString kVoucherPath = QStringLiteral("/api/v1/members/9801/redeem/voucher");
const QString kGiftPath = QStringLiteral("/api/v1/members/9801/redeem/gift");
const QString kLotteryPath = QStringLiteral("/api/v1/members/9801/redeem/lottery");

// One gift in the form the middleware's catalogue store uses, with the points for one piece and
// the stock left.
QJsonObject gift(int id, const QString &name, int points, int remaining)
{
    return QJsonObject{{"id", id}, {"product_name", name}, {"point_value", points}, {"qty_remaining", remaining}};
}

// The figures are chosen for the tests: gift 1 costs 1000 with 12 in stock, so two of them leave
// 10, gift 3 has no stock and serves the refusals, and the lottery ends far in the future so that
// it is still on offer.
QJsonObject demoCatalog()
{
    return QJsonObject{
        {"gifts", QJsonArray{gift(1, "Payung Lipat", 1000, 12), gift(2, "Tumbler 500 ml", 2500, 5),
                             gift(3, "Tas Belanja", 300, 0)}},
        {"lotteries", QJsonArray{QJsonObject{{"id", 1},
                                             {"name", "Undian Akhir Tahun"},
                                             {"point_value", 100},
                                             {"date_end", "2099-12-31"}}}}};
}

// The customer as the caller hands it to the dialog. Its points are separate from those in the
// middleware's store, which setStorePoints() sets, so a test can let the two agree or differ.
Customer member(double points, int reward = 0)
{
    Customer c(kMemberId, kMemberNumber, kMemberName);
    c.loyaltyPoints = points;
    c.reward = reward;
    return c;
}

// Sets status and body and leaves the other fields at their defaults; tests add a delay or other
// behaviour to the result.
ScriptedReply jsonReply(int status, const QByteArray &body)
{
    ScriptedReply r;
    r.status = status;
    r.body = body;
    return r;
}

} // namespace

// The middleware and the customer service live for the whole run, while the printer, the print
// service and the dialog are new for each test. Tests queue their answers in a ModalResponder
// before the click, because a redemption opens its message boxes while the click is still being
// handled. Results are then checked on four sides: the boxes, the dialog, the middleware's journal
// and store, and the bytes at the printer.
class TestMemberRedeemDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useApplicationIdentity();
        m_fx = std::make_unique<MiddlewareFixture>();
        // Takes pointers to members of the fixture, so the fixture has to be created first and
        // outlive the service.
        m_service = std::make_unique<CustomerApiService>(&m_fx->api, &m_fx->http, MiddlewareFixture::config());
        m_fx->addRecords(QStringLiteral("members"),
                         {QJsonObject{{"id", kMemberId},
                                      {"number", kMemberNumber},
                                      {"name", kMemberName},
                                      {"reward", 0},
                                      {"loyalty_points", 10000}}});
    }

    void cleanupTestCase()
    {
        // The service goes first, as it still points into the fixture.
        m_service.reset();
        m_fx.reset();
    }

    void init()
    {
        // Runs before each test function and each data row. Redemptions change points and stock in
        // the store, so both are put back to 10000 points and the full catalogue.
        m_fx->startTest();
        // Undoes the 400 ms that the row with the silent reply sets further down.
        m_fx->http.setTimeout(30000);
        setStorePoints(10000);
        m_fx->server.store().insert(QStringLiteral("redeem_catalog"), demoCatalog());
        m_printer = std::make_unique<PseudoTerminal>();
        QVERIFY(m_printer->isOpen());
        // Stored before the print service is created, so the setting is in place whenever the
        // service reads it. The pseudo-terminal is new for each test, hence the path has to be
        // written each time.
        storeSetting(Config::Keys::SETTINGS_PRINTER_NAME, QStringLiteral("Serial: ") + m_printer->slavePath());
        m_print = std::make_unique<PrintService>();
    }

    void cleanup()
    {
        // Taken down from user to used: the dialog holds a plain pointer to the print service, and
        // the print service writes to the printer.
        m_dialog.reset();
        m_print.reset();
        m_printer.reset();
    }

    // ------------------------------------------------------------ texts

    void pointsText_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<QString>("text");
        // Rounding comes before grouping: 999.5 becomes 1000 and only then gets its dot, giving
        // "1.000".
        QTest::newRow("a half rounds up to the next thousand") << 999.5 << "1.000";
        QTest::newRow("negative thousands keep the minus") << -1500.0 << "-1.500";
        QTest::newRow("negative below a thousand") << -123.0 << "-123";
        // Halves move away from zero on both sides, so -2.5 gives -3 and not -2.
        QTest::newRow("negative half rounds away from zero") << -2.5 << "-3";
        QTest::newRow("below a half rounds down") << 1234567.4 << "1.234.567";
        QTest::newRow("zero") << 0.0 << "0";
        // -0.4 rounds to zero, and the sign has to go with it, or the text would read "-0".
        QTest::newRow("a small negative is zero without a sign") << -0.4 << "0";
    }
    void pointsText()
    {
        QFETCH(double, points);
        QFETCH(QString, text);
        QCOMPARE(formatPoints(points), text);
    }

    // The rows fix the choice of balance: loyalty points when they are above 0, otherwise the
    // reward figure.
    void openingBalance_data()
    {
        QTest::addColumn<double>("loyaltyPoints");
        QTest::addColumn<int>("reward");
        QTest::addColumn<QString>("balance");
        QTest::newRow("loyalty points above 0") << 12500.0 << 40 << "Saldo Point: 12.500";
        QTest::newRow("loyalty points 0: the reward") << 0.0 << 40 << "Saldo Point: 40";
        // A negative figure is treated like 0 and gives way to the reward; it is not shown as a
        // debt.
        QTest::newRow("negative loyalty points: the reward") << -5.0 << 40 << "Saldo Point: 40";
        QTest::newRow("fractional points rounded for the label") << 999.5 << 0 << "Saldo Point: 1.000";
    }
    void openingBalance()
    {
        QFETCH(double, loyaltyPoints);
        QFETCH(int, reward);
        QFETCH(QString, balance);
        open(member(loyaltyPoints, reward));
        QCOMPARE(label("balanceLabel")->text(), balance);
        QCOMPARE(label("memberLabel")->text(), QStringLiteral("Member: Rina Redeem (M9801)"));
        // Showing the balance for the first time does not count as a change, even where it was
        // taken from the reward.
        QVERIFY(!m_dialog->hasBalanceChanged());
    }

    void layoutAndCatalogueAtConstruction()
    {
        open(member(10000));
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Redeem Point Member"));
        auto *tabs = m_dialog->findChild<QTabWidget *>("redeemTabs");
        QCOMPARE(tabs->count(), 3);
        QCOMPARE((QStringList{tabs->tabText(0), tabs->tabText(1), tabs->tabText(2)}),
                 (QStringList{"Voucher Belanja", "Hadiah Product", "Kupon Undian"}));
        QCOMPARE(spin("voucherAmount")->value(), 10000);
        QCOMPARE(spin("voucherAmount")->maximum(), 100000000);
        QCOMPARE(spin("giftQty")->maximum(), 999);

        // The catalogue is fetched once while the dialog opens. Later tests count from this one,
        // so 2 means one reload.
        QCOMPARE(m_fx->requests("GET", kCatalogPath).size(), 1);
        // The gift without stock is listed all the same, with a 0. That is why it can be selected
        // and refused in other tests.
        QCOMPARE(rows(table("giftTable")), (QList<QStringList>{{"Payung Lipat", "1.000", "12"},
                                                                {"Tumbler 500 ml", "2.500", "5"},
                                                                {"Tas Belanja", "300", "0"}}));
        // The first row is selected from the start, so redeeming works without a click in the
        // table; lotteryCoupons() depends on that.
        QCOMPARE(table("giftTable")->currentRow(), 0);
        QCOMPARE(rows(table("lotteryTable")), (QList<QStringList>{{"Undian Akhir Tahun", "100", "2099-12-31"}}));
        QCOMPARE(table("lotteryTable")->currentRow(), 0);
        QCOMPARE(label("statusLabel")->text(), QStringLiteral("3 hadiah, 1 undian tersedia"));
    }

    void emptyCatalogueHasNothingToChoose()
    {
        // The object has neither a gifts nor a lotteries key, and the dialog has to read both as
        // empty lists.
        m_fx->server.store().insert(QStringLiteral("redeem_catalog"), QJsonObject{});
        open(member(10000));
        QCOMPARE(label("statusLabel")->text(), QStringLiteral("0 hadiah, 0 undian tersedia"));
        QCOMPARE(table("giftTable")->rowCount(), 0);

        ModalResponder responder;
        // One answer for each expected box, used in the order they are queued.
        responder.pressStandard(QMessageBox::Ok).pressStandard(QMessageBox::Ok);
        click("redeemGiftButton");
        click("redeemLotteryButton");
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(responder.shown().at(0).title, QStringLiteral("Pilih Hadiah"));
        QCOMPARE(responder.shown().at(0).text, QStringLiteral("Pilih hadiah dulu."));
        QCOMPARE(responder.shown().at(1).title, QStringLiteral("Pilih Undian"));
        QCOMPARE(responder.shown().at(1).text, QStringLiteral("Pilih undian dulu."));
        // The missing choice is noticed before anything is sent.
        QCOMPARE(postCount(), 0);
    }

    void catalogueFailureKeepsTheTables()
    {
        // Scripted before open(), because the dialog fetches the catalogue while it is being
        // built.
        m_fx->server.script("GET", kCatalogPath, jsonReply(503, R"({"error":"Katalog sedang diperbarui"})"));
        open(member(10000));
        QCOMPARE(label("statusLabel")->text(), QStringLiteral("Gagal memuat katalog redeem: Katalog sedang diperbarui"));
        QCOMPARE(table("giftTable")->rowCount(), 0);
        m_dialog.reset();

        // Loaded first; a failing reload (after a refused redemption) leaves the rows.
        m_fx->server.clearScripts();
        open(member(10000));
        // Scripted after open(), so the first fetch succeeds and the reload is the one that fails.
        m_fx->server.script("GET", kCatalogPath, jsonReply(503, R"({"error":"Katalog sedang diperbarui"})"));
        table("giftTable")->selectRow(2); // out of stock
        ModalResponder responder;
        // Yes confirms the redemption and Ok closes the report of its refusal. The dialog then
        // reloads the catalogue, which runs into the scripted 503.
        responder.pressStandard(QMessageBox::Yes).pressStandard(QMessageBox::Ok);
        click("redeemGiftButton");
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(responder.last().title, QStringLiteral("Redeem Gagal"));
        QCOMPARE(label("statusLabel")->text(), QStringLiteral("Gagal memuat katalog redeem: Katalog sedang diperbarui"));
        // The status line reports the failed reload, while the three rows loaded before stay
        // usable.
        QCOMPARE(table("giftTable")->rowCount(), 3);
    }

    // ------------------------------------------------------------ voucher

    void voucherNeedsEnoughPoints()
    {
        open(member(10000));
        // One point more than the balance is the smallest amount that must be refused.
        spin("voucherAmount")->setValue(10001);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        click("redeemVoucherButton");
        // The first box is already the refusal: the balance is checked before the confirmation is
        // asked, and no request follows.
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Point Tidak Cukup"));
        QCOMPARE(responder.last().text, QStringLiteral("Saldo point 10.000, dibutuhkan 10.001."));
        QCOMPARE(responder.last().buttons, QStringList{"OK"});
        QCOMPARE(postCount(), 0);
    }

    void voucherAnsweredNoSendsNothing()
    {
        open(member(10000));
        ModalResponder responder;
        // Queues a single answer, since after No the dialog has nothing more to report.
        responder.pressStandard(QMessageBox::No);
        click("redeemVoucherButton");
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Konfirmasi Redeem"));
        QCOMPARE(responder.last().text,
                 QStringLiteral("Redeem voucher belanja Rp 10.000\nTotal pengurang point: 10.000\nLanjutkan?"));
        QCOMPARE(postCount(), 0);
        QCOMPARE(label("balanceLabel")->text(), QStringLiteral("Saldo Point: 10.000"));
    }

    void voucherOfTheWholeBalance_data()
    {
        // Decides whether the dialog gets the print service or a null pointer; the redemption
        // itself has to go the same way in both rows.
        QTest::addColumn<bool>("withPrinter");
        QTest::newRow("slip printed") << true;
        QTest::newRow("no print service: no slip, same report") << false;
    }
    void voucherOfTheWholeBalance()
    {
        QFETCH(bool, withPrinter);
        // The amount is left at the 10000 the box starts with, which equals the whole balance and
        // is the highest amount that still passes.
        open(member(10000), withPrinter);
        // The service exists in both rows. Where the dialog was not given it, the spy stays empty
        // and so proves that no slip was printed.
        QSignalSpy printed(m_print.get(), &PrintService::printCompleted);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Yes).pressStandard(QMessageBox::Ok);
        click("redeemVoucherButton");
        QVERIFY(responder.waitForShown(2));

        const auto posts = m_fx->requests("POST", kVoucherPath);
        QCOMPARE(posts.size(), 1);
        // Compares the whole body, so the request may carry the amount and nothing else.
        QCOMPARE(QJsonDocument::fromJson(posts.first().body).object(), (QJsonObject{{"amount", 10000}}));
        // The middleware makes up the code, so it is read from the store's last voucher and then
        // looked for in the report, on the slip and in the barcode.
        const QJsonArray vouchers = m_fx->server.store().value("vouchers").toArray();
        const QString code = vouchers.last().toObject().value("code").toString();
        QVERIFY(code.startsWith("RDM-"));

        QCOMPARE(responder.last().title, QStringLiteral("Redeem Berhasil"));
        QCOMPARE(responder.last().text,
                 QStringLiteral("Voucher %1 senilai Rp 10.000 dibuat.\nSisa point: 0").arg(code));
        QCOMPARE(label("balanceLabel")->text(), QStringLiteral("Saldo Point: 0"));
        QVERIFY(m_dialog->hasBalanceChanged());
        QCOMPARE(m_fx->requests("GET", kCatalogPath).size(), 1); // no reload after a voucher

        if (!withPrinter) {
            QCOMPARE(printed.count(), 0);
            // Without a printer no slip will come, and waitForSlip() would sit out its full five
            // seconds.
            return;
        }
        QCOMPARE(printed.count(), 1);
        const DecodedReceipt slip = waitForSlip();
        // Compares the slip's first seven lines, from the title over a rule of 48 characters to
        // the blank line after the balance.
        QCOMPARE(slip.texts().mid(0, 7), (QStringList{"VOUCHER BELANJA", QString(48, '='), "Member : Rina Redeem",
                                                      "Nilai  : Rp 10.000", "Kode   : " + code, "Sisa point: 0", ""}));
        // The barcode must hold exactly the code printed as text, so that scanning and typing lead
        // to the same voucher.
        QCOMPARE(slip.barcodes().size(), 1);
        QCOMPARE(slip.barcodes().first().symbology, QStringLiteral("CODE128"));
        QCOMPARE(slip.barcodes().first().content, code);
    }

    void voucherRepliesWithoutSomeKeys_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("codeLine");
        QTest::addColumn<QString>("restLine");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<bool>("changed");
        // The missing code becomes an empty text between two blanks, hence the double space in the
        // report and the trailing one on the slip.
        QTest::newRow("no voucher code: slip without barcode")
            << QByteArray(R"({"success":true,"new_balance":4000})") << "Kode   : " << "Sisa point: 4.000"
            << "Voucher  senilai Rp 6.000 dibuat.\nSisa point: 4.000" << "Saldo Point: 4.000" << true;
        // The redemption counts as successful, but with no figure to go by the dialog keeps 10.000
        // and does not work out 4.000 on its own. The change flag stays false as well.
        QTest::newRow("no new balance: balance and flag stay")
            << QByteArray(R"({"success":true,"voucher_code":"VB-77"})") << "Kode   : VB-77"
            << "Sisa point: 10.000" << "Voucher VB-77 senilai Rp 6.000 dibuat.\nSisa point: 10.000"
            << "Saldo Point: 10.000" << false;
    }
    void voucherRepliesWithoutSomeKeys()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, codeLine);
        QFETCH(QString, restLine);
        QFETCH(QString, report);
        QFETCH(QString, balance);
        QFETCH(bool, changed);
        m_fx->server.script("POST", kVoucherPath, jsonReply(200, reply));
        // The script above can go in before this, since it matches the voucher POST and not the
        // catalogue fetch made while opening.
        open(member(10000));
        spin("voucherAmount")->setValue(6000);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Yes).pressStandard(QMessageBox::Ok);
        click("redeemVoucherButton");
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(responder.last().title, QStringLiteral("Redeem Berhasil"));
        QCOMPARE(responder.last().text, report);
        QCOMPARE(label("balanceLabel")->text(), balance);
        QCOMPARE(m_dialog->hasBalanceChanged(), changed);
        const DecodedReceipt slip = waitForSlip();
        // Skips the title and the rule, which are the same in both rows, and compares the four
        // lines after them.
        QCOMPARE(slip.texts().mid(2, 4), (QStringList{"Member : Rina Redeem", "Nilai  : Rp 6.000", codeLine, restLine}));
        // A barcode is expected just for the row that has a code; an empty code must not be
        // printed as one.
        QCOMPARE(slip.barcodes().size(), codeLine.endsWith("VB-77") ? 1 : 0);
    }

    // ------------------------------------------------------------ gift

    void giftTwiceTheCost()
    {
        open(member(10000));
        table("giftTable")->selectRow(0);
        // Two pieces at 1000 points each make the 2.000 in the question, and 10.000 less 2.000 the
        // 8.000 reported afterwards.
        spin("giftQty")->setValue(2);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Yes).pressStandard(QMessageBox::Ok);
        click("redeemGiftButton");
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(responder.shown().first().text,
                 QStringLiteral("Redeem hadiah Payung Lipat x2\nTotal pengurang point: 2.000\nLanjutkan?"));

        const auto posts = m_fx->requests("POST", kGiftPath);
        QCOMPARE(posts.size(), 1);
        // The dialog sends the gift's id and not its row: row 0 is gift 1. The points are left out
        // of the body.
        QCOMPARE(QJsonDocument::fromJson(posts.first().body).object(), (QJsonObject{{"gift_id", 1}, {"qty", 2}}));
        // The middleware names the redemption, so the name is taken from its store to be compared
        // with the number on the slip.
        const QString redemption =
            m_fx->server.store().value("member_redemptions").toArray().last().toObject().value("redemption_name").toString();
        QVERIFY(!redemption.isEmpty());

        QCOMPARE(responder.last().title, QStringLiteral("Redeem Berhasil"));
        QCOMPARE(responder.last().text, QStringLiteral("Hadiah Payung Lipat x2 berhasil ditukar.\nSisa point: 8.000"));
        QCOMPARE(label("balanceLabel")->text(), QStringLiteral("Saldo Point: 8.000"));
        QVERIFY(m_dialog->hasBalanceChanged());

        const DecodedReceipt slip = waitForSlip();
        QCOMPARE(slip.texts().mid(0, 8),
                 (QStringList{"HADIAH MEMBER", QString(48, '='), "Member : Rina Redeem", "No     : " + redemption,
                              "Hadiah : Payung Lipat x2", "Point  : -2.000", "Sisa point: 8.000", ""}));
        // A gift slip carries no code to scan, unlike a voucher slip.
        QVERIFY(slip.barcodes().isEmpty());

        // The catalogue is fetched again: the remaining stock is the middleware's.
        QCOMPARE(m_fx->requests("GET", kCatalogPath).size(), 2);
        // Of the 12 pieces 2 are gone, and the reloaded table shows the 10 the middleware has
        // left.
        QCOMPARE(table("giftTable")->item(0, 2)->text(), QStringLiteral("10"));
    }

    void giftOutOfStockIsRefused()
    {
        open(member(10000));
        // The row shows a stock of 0, but the dialog still asks and sends; it is the middleware
        // that refuses.
        table("giftTable")->selectRow(2);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Yes).pressStandard(QMessageBox::Ok);
        click("redeemGiftButton");
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(responder.last().title, QStringLiteral("Redeem Gagal"));
        QCOMPARE(responder.last().text, QStringLiteral("Stok hadiah tidak cukup (sisa 0)"));
        QCOMPARE(label("balanceLabel")->text(), QStringLiteral("Saldo Point: 10.000"));
        QVERIFY(!m_dialog->hasBalanceChanged());
        // A refused redemption must not leave a slip behind, not even a part of one.
        QVERIFY(m_printer->received().isEmpty());
    }

    void middlewareRefusalShownLiterally()
    {
        open(member(10000));
        // The message holds markup on purpose, to see whether the box would interpret it.
        m_fx->server.script("POST", kGiftPath,
                            jsonReply(409, R"({"error":"<b>Stok</b> habis <img src=x>"})"));
        table("giftTable")->selectRow(0);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Yes).pressStandard(QMessageBox::Ok);
        click("redeemGiftButton");
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(responder.last().title, QStringLiteral("Redeem Gagal"));
        QCOMPARE(responder.last().text, QStringLiteral("<b>Stok</b> habis <img src=x>"));
        // A QMessageBox left to its default guesses the format from the text, and this one would
        // then be shown as rich text. With the plain format the tags appear as written.
        QCOMPARE(responder.last().textFormat, Qt::PlainText);
    }

    // ------------------------------------------------------------ lottery

    void lotteryCoupons()
    {
        open(member(10000));
        // Three coupons at 100 points each cost 300, which leaves 9.700 of 10.000.
        spin("lotteryQty")->setValue(3);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Yes).pressStandard(QMessageBox::Ok);
        click("redeemLotteryButton");
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(responder.shown().first().text,
                 QStringLiteral("Redeem 3 kupon undian Undian Akhir Tahun\nTotal pengurang point: 300\nLanjutkan?"));
        const auto posts = m_fx->requests("POST", kLotteryPath);
        QCOMPARE(posts.size(), 1);
        // Row 0 is selected without a click, so the id sent is that of the only lottery.
        QCOMPARE(QJsonDocument::fromJson(posts.first().body).object(), (QJsonObject{{"lottery_id", 1}, {"qty", 3}}));

        // The codes are compared as written, so the middleware's numbering for this lottery has to
        // begin at 1 in this test.
        const QStringList codes{"UND1-000001", "UND1-000002", "UND1-000003"};
        QCOMPARE(responder.last().title, QStringLiteral("Redeem Berhasil"));
        QCOMPARE(responder.last().text, QStringLiteral("3 kupon undian Undian Akhir Tahun dibuat:\n%1\nSisa point: 9.700")
                                            .arg(codes.join('\n')));
        QCOMPARE(label("balanceLabel")->text(), QStringLiteral("Saldo Point: 9.700"));

        const DecodedReceipt slip = waitForSlip();
        // The slip lists each coupon number on a line of its own, indented by two blanks, in the
        // order of the reply.
        QCOMPARE(slip.texts().mid(0, 11),
                 (QStringList{"KUPON UNDIAN", QString(48, '='), "Member : Rina Redeem", "Undian : Undian Akhir Tahun",
                              "Nomor undian:", "  " + codes.at(0), "  " + codes.at(1), "  " + codes.at(2),
                              "Point  : -300", "Sisa point: 9.700", ""}));
        QVERIFY(slip.barcodes().isEmpty());
        QCOMPARE(m_fx->requests("GET", kCatalogPath).size(), 1); // not reloaded
    }

    void lotteryPastItsEndIsRefused()
    {
        open(member(10000));
        // The lottery ends while the dialog is open.
        QJsonObject catalog = demoCatalog();
        // QJsonArray and QJsonObject values are copies, so the changed lottery has to be put back
        // level by level: into the array, the catalogue and the store.
        QJsonArray lotteries = catalog.value("lotteries").toArray();
        QJsonObject lottery = lotteries.first().toObject();
        // Yesterday, so the lottery is over whatever day the test runs on.
        lottery.insert("date_end", QDate::currentDate().addDays(-1).toString(Qt::ISODate));
        lotteries.replace(0, lottery);
        catalog.insert("lotteries", lotteries);
        m_fx->server.store().insert(QStringLiteral("redeem_catalog"), catalog);

        ModalResponder responder;
        responder.pressStandard(QMessageBox::Yes).pressStandard(QMessageBox::Ok);
        click("redeemLotteryButton");
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(responder.last().title, QStringLiteral("Redeem Gagal"));
        // The dialog still shows the row it loaded at the start and sends the request; the refusal
        // comes from the middleware, which knows the new end date.
        QCOMPARE(responder.last().text, QStringLiteral("Undian sudah berakhir"));
        QCOMPARE(label("balanceLabel")->text(), QStringLiteral("Saldo Point: 10.000"));
        // The refusal triggers a reload, and its answer takes the place of the old table.
        QCOMPARE(table("lotteryTable")->rowCount(), 0); // the reload no longer offers it
    }

    // ------------------------------------------------------------ double spend and lost replies

    void secondClickDuringASlowRedemption_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("reply");
        // The scripted reply alone decides the new balance here; the row's purpose is the time it
        // takes, not the figures.
        QTest::newRow("voucher") << "redeemVoucherButton" << kVoucherPath
                                 << QByteArray(R"({"success":true,"new_balance":0,"voucher_code":"VB-1"})");
        QTest::newRow("gift") << "redeemGiftButton" << kGiftPath
                              << QByteArray(R"({"success":true,"new_balance":9000,"redemption_name":"R/1"})");
        QTest::newRow("lottery") << "redeemLotteryButton" << kLotteryPath
                                 << QByteArray(R"({"success":true,"new_balance":9900,"coupon_codes":["C1"]})");
    }
    void secondClickDuringASlowRedemption()
    {
        QFETCH(QString, button);
        QFETCH(QString, path);
        QFETCH(QByteArray, reply);
        ScriptedReply slow = jsonReply(200, reply);
        // Keeps the redemption pending long enough for the timer below to act while it is still
        // open.
        slow.delayMs = 600;
        m_fx->server.script("POST", path, slow);
        open(member(10000));
        auto *tabs = m_dialog->findChild<QTabWidget *>("redeemTabs");
        // Tab 0 is the voucher, 1 the gift and 2 the lottery; the tab belonging to the tested
        // button is brought to the front, as a user would have it.
        tabs->setCurrentIndex(path == kVoucherPath ? 0 : path == kGiftPath ? 1 : 2);

        // The three buttons have to come first, since the clicks below take them with mid(0, 3).
        const QStringList controls{"redeemVoucherButton", "redeemGiftButton", "redeemLotteryButton",
                                   "voucherAmount", "giftQty", "lotteryQty"};
        QStringList enabledDuringCall;
        bool checked = false;
        QSignalSpy sent(&m_fx->server, &DevMiddleware::Server::requestFinished);
        // Once the POST is on its way, click every redeem button and press Enter.
        QTimer poke;
        // Polls about thirty times within the 600 ms delay, so the pending request is not missed.
        poke.setInterval(20);
        connect(&poke, &QTimer::timeout, this, [&] {
            // Acts once, and only when the POST has arrived and no message box is open. An open
            // box would mean that the question is not answered yet or that the result is already
            // in.
            if (checked || m_fx->requests("POST", path).isEmpty() || QApplication::activeModalWidget())
                return;
            // Set before the clicks, because a click that did start something could run an event
            // loop and bring this timer back in.
            checked = true;
            for (const QString &name : controls) {
                auto *w = m_dialog->findChild<QWidget *>(name);
                // Collects the names and leaves the verdict to the check after the call, so a
                // failure lists the controls that were left enabled.
                if (w->isEnabled())
                    enabledDuringCall << name;
            }
            for (const QString &name : controls.mid(0, 3))
                QTest::mouseClick(m_dialog->findChild<QPushButton *>(name), Qt::LeftButton);
            // Sent to the dialog itself, to cover Enter reaching a default button as well as the
            // direct clicks.
            QTest::keyClick(m_dialog.get(), Qt::Key_Return);
        });
        poke.start();

        ModalResponder responder;
        responder.pressStandard(QMessageBox::Yes).pressStandard(QMessageBox::Ok);
        click(button);
        QVERIFY(responder.waitForShown(2));
        // From here on the lambda, which refers to locals of this function, has nothing more to
        // do.
        poke.stop();
        // Without this the test would also pass if the timer had never found the request pending.
        QVERIFY(checked);
        QCOMPARE(enabledDuringCall, QStringList());
        QCOMPARE(m_fx->requests("POST", path).size(), 1);
        // Counts the three kinds together, so a different redemption slipping in during the call
        // is noticed too.
        QCOMPARE(m_fx->requests("POST", kVoucherPath).size() + m_fx->requests("POST", kGiftPath).size()
                     + m_fx->requests("POST", kLotteryPath).size(),
                 1);
        // Question and report, and no further box: the extra clicks have not even led to a second
        // question.
        QCOMPARE(responder.shown().size(), 2);
        QCOMPARE(responder.last().title, QStringLiteral("Redeem Berhasil"));
        // The lock lasts as long as the call; after a clear success the dialog can be used again.
        for (const QString &name : controls)
            QVERIFY2(m_dialog->findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
    }

    // The middleware spent the points, but no answer of its own says so: the outcome is unknown,
    // redeeming is locked in the dialog, and the balance is fetched again.
    void committedRedemptionWithoutAGoodReply_data()
    {
        // The first four columns shape the reply, "silent" holds it back altogether, and "error"
        // is a text the warning must contain; where it is empty, that check is skipped.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("error");
        // The body is a proper JSON error, yet with a status of 502 it does not prove that nothing
        // was redeemed.
        QTest::newRow("error reply after the middleware spent the points")
            << 502 << QByteArray(R"({"error":"Gateway kacau"})") << QByteArray("application/json") << QByteArray()
            << false << "Gateway kacau";
        QTest::newRow("reply never comes") << 200 << QByteArray() << QByteArray("application/json") << QByteArray()
                                           << true << "";
        // A page in HTML is not an answer in the middleware's own form, so even a 401 is not taken
        // as its refusal.
        QTest::newRow("proxy's 401 page") << 401 << QByteArray("<html><h1>401</h1></html>") << QByteArray("text/html")
                                          << QByteArray() << false << "";
        QTest::newRow("proxy's 200 page") << 200 << QByteArray("<html>OK</html>") << QByteArray("text/html")
                                          << QByteArray() << false << "";
        // Success by status alone is not enough: without a body there is no confirmation.
        QTest::newRow("empty 200") << 200 << QByteArray() << QByteArray("application/json") << QByteArray() << false
                                   << "";
        // Counts as an unknown outcome as well.
        QTest::newRow("302 to https, not followed")
            << 302 << QByteArray() << QByteArray("text/html") << QByteArray("https://127.0.0.1/api/v1/members")
            << false << "";
        // A readable object of the wrong kind: the dialog needs "success" to believe that the
        // redemption went through.
        QTest::newRow("2xx object without \"success\"")
            << 200 << QByteArray(R"({"status":"queued"})") << QByteArray("application/json") << QByteArray() << false
            << "";
    }
    void committedRedemptionWithoutAGoodReply()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, location);
        QFETCH(bool, silent);
        QFETCH(QString, error);
        // The flags set below let the middleware's own route run and then replace what it answers.
        // The points are really spent, and the dialog gets the row's reply or none.
        ScriptedReply lost = jsonReply(status, body);
        lost.contentType = contentType;
        if (!location.isEmpty())
            lost.headers = {{"Location", location}};
        lost.runRoute = true;
        lost.replaceRouteAnswer = true;
        lost.silent = silent;
        m_fx->server.script("POST", kVoucherPath, lost);
        // The request is given up after 400 ms, so this row does not wait for the usual 30
        // seconds; init() restores the normal value.
        if (silent)
            m_fx->http.setTimeout(400);
        open(member(10000));
        spin("voucherAmount")->setValue(3000);

        ModalResponder responder;
        // Yes to the question, then Ok to the warning about the unknown outcome and Ok to the
        // result of the balance check.
        responder.pressStandard(QMessageBox::Yes).pressStandard(QMessageBox::Ok).pressStandard(QMessageBox::Ok);
        click("redeemVoucherButton");
        QVERIFY(responder.waitForShown(3));
        QCOMPARE(responder.shown().at(1).title, QStringLiteral("Hasil Redeem Belum Diketahui"));
        QVERIFY2(responder.shown().at(1).text.contains(QStringLiteral("mungkin sudah tercatat")),
                 qPrintable(responder.shown().at(1).text));
        // An error text that did come with the reply is passed on inside the warning.
        if (!error.isEmpty())
            QVERIFY2(responder.shown().at(1).text.contains(error), qPrintable(responder.shown().at(1).text));
        QCOMPARE(responder.shown().at(2).title, QStringLiteral("Periksa Redeem"));
        // The 3000 of the voucher are missing from the balance fetched afterwards: 10.000 became
        // 7.000. The drop is presented as a hint and not as proof that the redemption went
        // through.
        QCOMPARE(responder.shown().at(2).text,
                 QStringLiteral("Saldo point member turun dari 10.000 menjadi 7.000.\nPoint mungkin sudah terpakai "
                                "untuk redeem tadi. Periksa dulu sebelum mencoba lagi."));
        QCOMPARE(label("balanceLabel")->text(), QStringLiteral("Saldo Point: 7.000"));
        QVERIFY(m_dialog->hasBalanceChanged());
        // The new figure comes from one fetch of the member record, the catalogue's second fetch
        // is the reload, and no slip is printed for an unconfirmed redemption.
        QCOMPARE(m_fx->requests("GET", kMemberPath).size(), 1);
        QCOMPARE(m_fx->requests("GET", kCatalogPath).size(), 2);
        QVERIFY(m_printer->received().isEmpty());
        // Locked: nothing more is redeemed from this dialog.
        for (const char *name : {"redeemVoucherButton", "redeemGiftButton", "redeemLotteryButton"})
            QVERIFY2(!m_dialog->findChild<QWidget *>(QLatin1String(name))->isEnabled(), name);
        // With the script gone, another POST would get an ordinary answer, so what holds it back
        // is the disabled button and not the middleware.
        m_fx->server.clearScripts();
        click("redeemVoucherButton");
        QCOMPARE(m_fx->requests("POST", kVoucherPath).size(), 1);
    }

    // The counterpart of the cases above: a clear refusal by the middleware also refetches the
    // member and the catalogue, but without a drop in the balance there is no further warning and
    // the change flag stays false.
    void plainRefusalLeavesTheBalance()
    {
        // 999,6 points show as 1.000 and pass the dialog's check; the middleware refuses 1.000.
        setStorePoints(999.6);
        // The same 999.6 as in the store, so the fetched balance does not differ from the one the
        // dialog opened with.
        open(member(999.6));
        spin("voucherAmount")->setValue(1000);
        ModalResponder responder; // a third box ("Periksa Redeem") would fail the test
        responder.pressStandard(QMessageBox::Yes).pressStandard(QMessageBox::Ok);
        click("redeemVoucherButton");
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(responder.last().title, QStringLiteral("Redeem Gagal"));
        QVERIFY2(responder.last().text.startsWith("Poin tidak cukup"), qPrintable(responder.last().text));
        QCOMPARE(m_fx->requests("GET", kMemberPath).size(), 1);
        QCOMPARE(m_fx->requests("GET", kCatalogPath).size(), 2);
        QCOMPARE(label("balanceLabel")->text(), QStringLiteral("Saldo Point: 1.000"));
        QVERIFY(!m_dialog->hasBalanceChanged());
    }

    // ------------------------------------------------------------ keyboard

    void drivenFromTheKeyboard()
    {
        open(member(10000));
        auto *tabs = m_dialog->findChild<QTabWidget *>("redeemTabs");
        ModalResponder responder;
        // Each question is answered No, so the balance stays the same through the test and nothing
        // is sent.
        responder.pressStandard(QMessageBox::No).pressStandard(QMessageBox::No).pressStandard(QMessageBox::No);

        // Enter in the amount asks about the voucher.
        QCOMPARE(m_dialog->focusWidget(), static_cast<QWidget *>(spin("voucherAmount")));
        QTest::keyClick(m_dialog->focusWidget(), Qt::Key_Return);
        QVERIFY(responder.waitForShown(1));
        // Compares just the first line of the question, which names what is being redeemed; the
        // costs are covered by the tests above.
        QCOMPARE(responder.last().text.section('\n', 0, 0), QStringLiteral("Redeem voucher belanja Rp 10.000"));

        // Ctrl+Tab to the gifts; Down picks the second one; Enter asks about it.
        QTest::keyClick(m_dialog->focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 1);
        table("giftTable")->setFocus();
        // The table starts on row 0, Payung Lipat, so one step down reaches Tumbler 500 ml, the
        // gift named in the question.
        QTest::keyClick(table("giftTable"), Qt::Key_Down);
        QTest::keyClick(table("giftTable"), Qt::Key_Return);
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(responder.last().text.section('\n', 0, 0), QStringLiteral("Redeem hadiah Tumbler 500 ml x1"));

        QTest::keyClick(m_dialog->focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 2);
        // The focus is left where the change of tab has put it, so Enter has to work there without
        // a click or another Tab.
        QTest::keyClick(m_dialog->focusWidget(), Qt::Key_Return);
        QVERIFY(responder.waitForShown(3));
        QCOMPARE(responder.last().text.section('\n', 0, 0), QStringLiteral("Redeem 1 kupon undian Undian Akhir Tahun"));
        QCOMPARE(postCount(), 0);

        QSignalSpy finished(m_dialog.get(), &QDialog::finished);
        // Esc leaves with Rejected. Any of the refused questions closing the dialog early would
        // have been noticed by the keys sent to it before.
        QTest::keyClick(m_dialog->focusWidget(), Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    }

private:
    // Builds and shows the dialog after init() has made the print service. A null print service
    // stands for a till without one. Waiting for the active window matters to the keyboard test,
    // which relies on the focus.
    void open(const Customer &customer, bool withPrinter = true)
    {
        m_dialog = std::make_unique<MemberRedeemDialog>(m_service.get(), withPrinter ? m_print.get() : nullptr,
                                                        customer);
        // Not modal here, so that its message boxes are the active modal windows.
        m_dialog->setWindowModality(Qt::NonModal);
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    }

    // Changes the test member in a copy of the array and writes the whole array back, as edits to
    // a QJsonArray do not reach the store by themselves. Other members are left as they are.
    void setStorePoints(double points)
    {
        QJsonArray members = m_fx->server.store().value("members").toArray();
        for (int i = 0; i < members.size(); ++i) {
            QJsonObject m = members.at(i).toObject();
            if (m.value("id").toInt() == kMemberId) {
                m.insert("loyalty_points", points);
                members.replace(i, m);
            }
        }
        m_fx->server.store().insert("members", members);
    }

    // Like the two finders below, looks a widget up by the object name set in the dialog, and
    // gives null if name or type does not match.
    QLabel *label(const char *name) const { return m_dialog->findChild<QLabel *>(name); }
    QSpinBox *spin(const char *name) const { return m_dialog->findChild<QSpinBox *>(name); }
    QTableWidget *table(const char *name) const { return m_dialog->findChild<QTableWidget *>(name); }
    // Qt Test delivers the event straight to the button, so one on a tab that is not in front can
    // be clicked as well. A disabled button ignores it.
    void click(const QString &button) const
    {
        QTest::mouseClick(m_dialog->findChild<QPushButton *>(button), Qt::LeftButton);
    }

    // Adds up the redemptions of the three kinds, so that 0 means none was sent to any of them.
    int postCount() const
    {
        return int(m_fx->requests("POST", kVoucherPath).size() + m_fx->requests("POST", kGiftPath).size()
                   + m_fx->requests("POST", kLotteryPath).size());
    }

    // Reads a table as the texts shown, row by row. Each cell needs an item, since item() returns
    // null for a cell that was never filled.
    static QList<QStringList> rows(const QTableWidget *t)
    {
        QList<QStringList> result;
        for (int r = 0; r < t->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < t->columnCount(); ++c)
                row << t->item(r, c)->text();
            result << row;
        }
        return result;
    }

    // The slip as the printer received it, once the cut has arrived.
    DecodedReceipt waitForSlip() const
    {
        // A slip ends with this sequence, so finding it at the end of the received bytes means
        // that the slip is complete. It has to match what the print service sends for its cut.
        const QByteArray end = Utils::Print::EscPos::cutFullWithFeed(80);
        // Bytes arrive bit by bit while the event loop runs, for at most five seconds. On a
        // timeout the empty receipt makes the caller's comparison of the lines fail.
        if (!QTest::qWaitFor([&] { return m_printer->received().endsWith(end); }, 5000))
            return DecodedReceipt{};
        return decodeClean(m_printer->received());
    }

    // Members are destroyed in reverse order, so this sequence, from used to user, lets the dialog
    // go before the services and those before the fixture, even if cleanup() did not get to it.
    std::unique_ptr<MiddlewareFixture> m_fx;
    std::unique_ptr<CustomerApiService> m_service;
    std::unique_ptr<PseudoTerminal> m_printer;
    std::unique_ptr<PrintService> m_print;
    std::unique_ptr<MemberRedeemDialog> m_dialog;
};

QTEST_MAIN(TestMemberRedeemDialog)
#include "tst_memberredeemdialog.moc"
