#include "config/configmanager.h"
#include "network/endpoints.h"
#include "support/testenvironment.h"

#include <QtTest>
#include <QUrlQuery>

#include <functional>

using Tillora::Config::ConfigManager;
using Tillora::Network::Api::Endpoints;

using Builder = std::function<QString()>;
// Lets a std::function be stored in a test data column; it has to stand at file scope, before
// addColumn<Builder>() is used.
Q_DECLARE_METATYPE(Builder)

// What the HTTP client puts on the wire for a built URL text.
static QByteArray onWire(const QString &url)
{
    // Escapes already in the text are kept, so %2F stays %2F here and is not turned back into a
    // slash.
    return QUrl(url, QUrl::TolerantMode).toEncoded();
}

class TestEndpoints : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, ahead of the first init(), so the identity is set before this class first asks
    // for the ConfigManager instance.
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    // Undoes what baseUrlRules and changedSettingsApplyToTheNextUrl leave in the shared settings;
    // without it the expected texts below would depend on test order.
    void init()
    {
        ConfigManager::instance()->setBackendUrl(QStringLiteral("http://mw.local"));
        ConfigManager::instance()->setBackendPort(8000);
    }

    // Runs after the last test, when no init() will ask for the instance again.
    void cleanupTestCase() { ConfigManager::destroy(); }

    void baseUrlRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("expected");
        QTest::newRow("http with 8000 appends the port") << "http://pos.local" << 8000 << "http://pos.local:8000";
        // A port is dropped only when it is the default of that same scheme: 80 for http, 443 for
        // https. The two crossed pairs below keep theirs.
        QTest::newRow("http with 80 drops the port") << "http://pos.local" << 80 << "http://pos.local";
        QTest::newRow("https with 443 drops the port") << "https://pos.local" << 443 << "https://pos.local";
        QTest::newRow("https with 80 appends the port") << "https://pos.local" << 80 << "https://pos.local:80";
        QTest::newRow("http with 443 appends the port") << "http://pos.local" << 443 << "http://pos.local:443";
        // The scheme is compared with case, so this text counts as neither http nor https and the
        // port is ignored.
        QTest::newRow("upper-case scheme never gets a port") << "HTTP://pos.local" << 8000 << "HTTP://pos.local";
        QTest::newRow("upper-case https never gets a port") << "HTTPS://pos.local" << 8443 << "HTTPS://pos.local";
        QTest::newRow("no scheme never gets a port") << "pos.local" << 8000 << "pos.local";
        QTest::newRow("other scheme never gets a port") << "ftp://pos.local" << 21 << "ftp://pos.local";
        QTest::newRow("trailing slash removed before the port") << "http://pos.local/" << 8000 << "http://pos.local:8000";
        QTest::newRow("trailing slash removed with default port") << "http://pos.local/" << 80 << "http://pos.local";
        QTest::newRow("of two trailing slashes one stays") << "http://pos.local//" << 8000 << "http://pos.local/:8000";
        QTest::newRow("existing port gets another") << "http://pos.local:9000" << 8000 << "http://pos.local:9000:8000";
        QTest::newRow("path gets the port after it") << "http://pos.local/mw" << 8000 << "http://pos.local/mw:8000";
        // No scheme is found in an empty text, so a missing setting does not turn into a bare
        // ":8000".
        QTest::newRow("empty text stays empty") << "" << 8000 << "";
    }
    void baseUrlRules()
    {
        QFETCH(QString, url);
        QFETCH(int, port);
        QFETCH(QString, expected);
        // The same row is checked twice, first with direct arguments and then through the stored
        // settings, so both ways must follow the same rules.
        QCOMPARE(Endpoints::baseUrlFor(url, port), expected);
        ConfigManager::instance()->setBackendUrl(url);
        ConfigManager::instance()->setBackendPort(port);
        QCOMPARE(Endpoints::baseUrl(), expected);
    }

    void changedSettingsApplyToTheNextUrl()
    {
        // The first call uses the values from init(). The second, after the change, shows that the
        // base is worked out per call and not remembered; it also drops both the trailing slash
        // and port 443.
        QCOMPARE(Endpoints::getTaxes(), QStringLiteral("http://mw.local:8000/api/v1/taxes"));
        ConfigManager::instance()->setBackendUrl(QStringLiteral("https://other.local/"));
        ConfigManager::instance()->setBackendPort(443);
        QCOMPARE(Endpoints::getTaxes(), QStringLiteral("https://other.local/api/v1/taxes"));
    }

    void builders_data()
    {
        QTest::addColumn<Builder>("builder");
        QTest::addColumn<QString>("expected");
        const QString b = QStringLiteral("http://mw.local:8000/api/v1/");
        // Rows give just the part after /api/v1/. The explicit QString matters if string
        // concatenation is configured to return a builder object, which would not match the column
        // type.
        const auto row = [&](const char *name, Builder f, const QString &path) {
            QTest::newRow(name) << f << QString(b + path);
        };
        // Builders without parameters are passed by address; those with parameters are wrapped in
        // a lambda that fixes the arguments, as Builder takes none.
        row("login", &Endpoints::login, "login/access-token");
        row("logout", &Endpoints::logout, "login/logout");
        row("verify2FA", &Endpoints::verify2FA, "login/verify-2fa");
        row("verifyManager", &Endpoints::verifyManager, "auth/verify-manager");
        row("twoFactorSetup", &Endpoints::twoFactorSetup, "two-factor/setup");
        row("twoFactorVerifySetup", &Endpoints::twoFactorVerifySetup, "two-factor/verify-setup");
        row("twoFactorVerify", &Endpoints::twoFactorVerify, "two-factor/verify");
        row("twoFactorDisable", &Endpoints::twoFactorDisable, "two-factor/disable");
        row("getCurrentUser", &Endpoints::getCurrentUser, "users/me");
        row("getTaxes", &Endpoints::getTaxes, "taxes");
        row("getTaxSettings", &Endpoints::getTaxSettings, "integration/tax-settings");
        row("getMachines", &Endpoints::getMachines, "machines");
        row("reportMachineInfo", [] { return Endpoints::reportMachineInfo(3); }, "machines/3/report-info");
        row("getPaymentMethods writes its query into the text", [] { return Endpoints::getPaymentMethods(7); },
            "payment_methods?machine_id=7");
        row("getReceiptTemplate", &Endpoints::getReceiptTemplate, "integration/receipt-template");
        row("getAppSettings", &Endpoints::getAppSettings, "integration/app-settings");
        row("getCompanyBranchSettings", &Endpoints::getCompanyBranchSettings, "integration/company-branch-settings");
        // A false flag is left out of the query rather than written as "=false".
        row("getPosInfoMessages both flags false", [] { return Endpoints::getPosInfoMessages(0, 10, false, false); },
            "pos-info-messages?skip=0&limit=10");
        row("getPosInfoMessages active only", [] { return Endpoints::getPosInfoMessages(20, 10, true, false); },
            "pos-info-messages?skip=20&limit=10&active_only=true");
        row("getPosInfoMessages include expired", [] { return Endpoints::getPosInfoMessages(0, 5, false, true); },
            "pos-info-messages?skip=0&limit=5&include_expired=true");
        // The comparison is on text, so the order of the parameters counts: active_only comes
        // before include_expired.
        row("getPosInfoMessages both flags", [] { return Endpoints::getPosInfoMessages(0, 5, true, true); },
            "pos-info-messages?skip=0&limit=5&active_only=true&include_expired=true");
        // The flag is not a parameter here, and its name is spelled activeOnly, unlike active_only
        // above.
        row("getPromotions always active only", [] { return Endpoints::getPromotions(0, 50); },
            "loyalty-programs?skip=0&limit=50&activeOnly=true");
        row("getPromotionRules", [] { return Endpoints::getPromotionRules(12); }, "loyalty-programs/12/rules");
        row("getPromotionRewards", [] { return Endpoints::getPromotionRewards(12); }, "loyalty-programs/12/rewards");
        row("evaluatePromotions", &Endpoints::evaluatePromotions, "promotions/evaluate");
        row("loyaltyProgramsForCart", &Endpoints::loyaltyProgramsForCart, "loyalty-programs/for-cart");
        row("postPromotionsReserve", &Endpoints::postPromotionsReserve, "promotions/reserve");
        row("deletePromotionsReserve", [] { return Endpoints::deletePromotionsReserve(44); }, "promotions/reserve/44");
        row("deletePromotionsReserveCart", [] { return Endpoints::deletePromotionsReserveCart(QStringLiteral("tab-1")); },
            "promotions/reserve/cart/tab-1");
        row("getPromotionsAvailableQty", [] { return Endpoints::getPromotionsAvailableQty(9); },
            "promotions/available-qty/9");
        row("createSession", &Endpoints::createSession, "sessions");
        row("closeSession", [] { return Endpoints::closeSession(5); }, "sessions/5/close");
        row("getCurrentSession", [] { return Endpoints::getCurrentSession(2); }, "sessions/current?machine_id=2");
        row("getSession", [] { return Endpoints::getSession(5); }, "sessions/5");
        row("createCashMovement", [] { return Endpoints::createCashMovement(5); }, "sessions/5/cash-movements");
        // Reading and creating share one address, so the two differ by HTTP method alone.
        row("getCashMovements is the same URL", [] { return Endpoints::getCashMovements(5); },
            "sessions/5/cash-movements");
        row("getOdooDraftOrders", [] { return Endpoints::getOdooDraftOrders(5); }, "sessions/5/odoo-draft-orders");
        row("createSold", &Endpoints::createSold, "solds");
        row("getSold", [] { return Endpoints::getSold(81); }, "solds/81");
        // Ids are written as plain signed numbers, with no range check in the builder.
        row("negative id keeps its sign", [] { return Endpoints::getSold(-1); }, "solds/-1");
        row("searchItems", [] { return Endpoints::searchItems(QStringLiteral("indomie"), 0, 20); },
            "items/search?q=indomie&skip=0&limit=20");
        row("getItemForCashier", [] { return Endpoints::getItemForCashier(QStringLiteral("8991002101234")); },
            "items/8991002101234/cashier");
        row("searchMembers", [] { return Endpoints::searchMembers(QStringLiteral("budi"), 10, 10); },
            "members/search?q=budi&skip=10&limit=10");
        row("getMember", [] { return Endpoints::getMember(4); }, "members/4");
        row("memberRedeemCatalog", [] { return Endpoints::memberRedeemCatalog(4); }, "members/4/redeem-catalog");
        row("memberRedeemVoucher", [] { return Endpoints::memberRedeemVoucher(4); }, "members/4/redeem/voucher");
        row("memberRedeemGift", [] { return Endpoints::memberRedeemGift(4); }, "members/4/redeem/gift");
        row("memberRedeemLottery", [] { return Endpoints::memberRedeemLottery(4); }, "members/4/redeem/lottery");
        row("getNextReceiptNumber", &Endpoints::getNextReceiptNumber, "receipts/next-number");
        row("releaseReceiptNumber", &Endpoints::releaseReceiptNumber, "receipts/release-number");
        row("reserveVoucher", &Endpoints::reserveVoucher, "vouchers/reserve");
        row("releaseVoucher", &Endpoints::releaseVoucher, "vouchers/release");
        row("redeemVoucher", &Endpoints::redeemVoucher, "vouchers/redeem");
        row("getVoucherByCode", [] { return Endpoints::getVoucherByCode(QStringLiteral("HEMAT10")); },
            "vouchers/code/HEMAT10");
    }
    void builders()
    {
        QFETCH(Builder, builder);
        QFETCH(QString, expected);
        // The builder is called here and not in the data function, which runs before init() and
        // would see settings left by an earlier test.
        QCOMPARE(builder(), expected);
    }

    void downloadLogo()
    {
        // The logo path is joined to the base URL directly, without the /api/v1/ prefix the other
        // builders use.
        QCOMPARE(Endpoints::downloadLogo(QStringLiteral("/static/logo.png")),
                 QStringLiteral("http://mw.local:8000/static/logo.png"));
        QCOMPARE(Endpoints::downloadLogo(QStringLiteral("logo.png")), QStringLiteral("http://mw.local:8000logo.png"));
        // An empty path gives an empty URL, not the bare base URL.
        QVERIFY(Endpoints::downloadLogo(QString()).isEmpty());
    }

    // Text from outside becomes exactly one path segment, whatever it holds.
    void textSegmentsAreEncoded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("segment");
        // The QByteArray is spelled out because QtTest turns a bare string literal into a QString,
        // which would not fit this column.
        QTest::newRow("slash") << "AB/C" << QByteArray("AB%2FC");
        QTest::newRow("question mark") << "A?x=1" << QByteArray("A%3Fx%3D1");
        QTest::newRow("hash") << "A#frag" << QByteArray("A%23frag");
        QTest::newRow("percent") << "50%off" << QByteArray("50%25off");
        // The percent sign itself is escaped, so %2F becomes %252F and decodes back to the three
        // typed characters, not to a slash.
        QTest::newRow("encoded slash stays literal") << "a%2Fb" << QByteArray("a%252Fb");
        // With both slashes escaped, the dots are part of a longer name and no longer form a ".."
        // segment that could climb up the path.
        QTest::newRow("dot-dot with slash") << "../users/me" << QByteArray("..%2Fusers%2Fme");
        QTest::newRow("space and plus") << "a b+c" << QByteArray("a%20b%2Bc");
        QTest::newRow("backslash") << "a\\b" << QByteArray("a%5Cb");
        QTest::newRow("three dots are a name") << "..." << QByteArray("...");
        // Non-ASCII text is escaped byte by byte from its UTF-8 form, so one é gives the two
        // escapes %C3%A9.
        QTest::newRow("non-ascii") << QStringLiteral("kopi\u00e9") << QByteArray("kopi%C3%A9");
    }
    void textSegmentsAreEncoded()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, segment);
        const QByteArray base("http://mw.local:8000/api/v1/");
        // The segment is tried in the middle of a path here and at the end of one in the next two
        // checks.
        QCOMPARE(onWire(Endpoints::getItemForCashier(text)), base + "items/" + segment + "/cashier");
        QCOMPARE(onWire(Endpoints::getVoucherByCode(text)), base + "vouchers/code/" + segment);
        QCOMPARE(onWire(Endpoints::deletePromotionsReserveCart(text)), base + "promotions/reserve/cart/" + segment);
        // Parses the URL again to show that nothing leaked out of the path: an unescaped "A?x=1"
        // would leave x=1 as the query, and "A#frag" would leave a fragment.
        const QUrl parsed(Endpoints::getItemForCashier(text), QUrl::TolerantMode);
        QVERIFY(parsed.query().isEmpty());
        QVERIFY(parsed.fragment().isEmpty());
    }

    // Segments that the URL parser or a proxy would resolve away cannot be
    // addressed; the empty URL fails in the client without a request.
    void unaddressableSegmentsGiveNoUrl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot-dot") << "..";
    }
    void unaddressableSegmentsGiveNoUrl()
    {
        // For example, items/../cashier would resolve to /api/v1/cashier, a different resource,
        // and an empty text would leave items//cashier.
        QFETCH(QString, text);
        QVERIFY(Endpoints::getItemForCashier(text).isEmpty());
        QVERIFY(Endpoints::getVoucherByCode(text).isEmpty());
        QVERIFY(Endpoints::deletePromotionsReserveCart(text).isEmpty());
    }

    void searchTextIsOneQueryValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        // Many servers read a bare plus in a query as a space, so it has to travel as %2B.
        QTest::newRow("plus is not a space") << "a+b" << QByteArray("a%2Bb");
        // Left unescaped, this text would end the q value at "x" and add a second skip parameter
        // of 999.
        QTest::newRow("ampersand and equals") << "x&skip=999" << QByteArray("x%26skip%3D999");
        QTest::newRow("hash") << "no#1" << QByteArray("no%231");
        QTest::newRow("percent") << "100%" << QByteArray("100%25");
        QTest::newRow("space") << "mie goreng" << QByteArray("mie%20goreng");
        // Text that already looks encoded is searched for as typed, so its percent sign is escaped
        // once more.
        QTest::newRow("encoded-looking text") << "%2B" << QByteArray("%252B");
    }
    void searchTextIsOneQueryValue()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        // Both searches share one query layout, so each row runs against both.
        for (const QString &url : {Endpoints::searchItems(text, 0, 20), Endpoints::searchMembers(text, 0, 20)}) {
            const QByteArray wire = onWire(url);
            // Checking the end of the URL covers the order of the parameters too; the actual text
            // is printed on failure.
            QVERIFY2(wire.endsWith("/search?q=" + encoded + "&skip=0&limit=20"), wire.constData());
            const QUrlQuery query(QUrl(url, QUrl::TolerantMode));
            // FullyDecoded is needed for the round trip, since the default decoding leaves some
            // escapes, such as %25, in place.
            QCOMPARE(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), text);
            // Shows that the paging value is still the one passed in, even for the row whose text
            // contains "&skip=999".
            QCOMPARE(query.queryItemValue(QStringLiteral("skip")), QStringLiteral("0"));
        }
    }
};

QTEST_GUILESS_MAIN(TestEndpoints)
#include "tst_endpoints.moc"
