#include <QFile>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

// The one Indonesian catalogue is edited by hand from many places; a context
// that loses its name hands its texts to the next class.
class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void everyContextHasOneUniqueName()
    {
        QFile file(QStringLiteral(TILLORA_SOURCE_DIR "/resources/i18n/Tillora_id_ID.ts"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QSet<QString> seen;
        int namesInContext = 0;
        QString current;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("context")) {
                namesInContext = 0;
            } else if (xml.isStartElement() && xml.name() == QLatin1String("name")) {
                current = xml.readElementText();
                ++namesInContext;
                QVERIFY2(namesInContext == 1, qPrintable(QStringLiteral("second name in a context: ") + current));
                QVERIFY2(!seen.contains(current), qPrintable(QStringLiteral("context twice: ") + current));
                seen.insert(current);
            } else if (xml.isEndElement() && xml.name() == QLatin1String("context")) {
                QCOMPARE(namesInContext, 1);
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }

    void textsReachTheirClass_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("indonesian");
        const QString noToken = QStringLiteral("No access token available. Please login first.");
        QTest::newRow("http client error text") << "Tillora::Network::Http::HttpClient" << "HTTP Error %1"
                                                << "Error HTTP %1";
        QTest::newRow("push channel error text") << "Tillora::Network::WebSocket::WebSocketClient"
                                                 << "Connection refused" << "Koneksi ditolak";
        QTest::newRow("member service keeps its own texts") << "Tillora::Services::Cashier::CustomerApiService"
                                                            << noToken
                                                            << "Token akses tidak tersedia. Silakan login terlebih dahulu.";
        QTest::newRow("info messages without login") << "Tillora::Services::Cashier::PosInfoApiService" << noToken
                                                     << "Tidak ada access token. Silakan login terlebih dahulu.";
        QTest::newRow("promotion service without login")
            << "Tillora::Services::Promotion::PromotionApiService" << noToken
            << "Tidak ada access token. Silakan login terlebih dahulu.";
        QTest::newRow("promotion quota without session") << "Tillora::Services::Cashier::PromotionCache"
                                                         << "Session info not set" << "Info sesi belum diatur";
        QTest::newRow("session service without login") << "Tillora::Services::Session::SessionApiService" << noToken
                                                       << "Tidak ada access token. Silakan login terlebih dahulu.";
        const QString itemTable = QStringLiteral("Tillora::UI::Widgets::Cashier::ItemTable");
        QTest::newRow("item table grid discount header") << itemTable << "Discount" << "Diskon";
        QTest::newRow("item table header bar discount header") << itemTable << "Diskon" << "Diskon";
        QTest::newRow("item table free-product tag") << itemTable << "FREE" << "GRATIS";
        QTest::newRow("payment dialog keeps the terminal mnemonic")
            << "Tillora::UI::Widgets::PaymentDialog" << "&EDC Payment Retry  (Alt+E)" << "Ulangi Bayar &EDC  (Alt+E)";
        QTest::newRow("shortcut button text keeps its line break")
            << "Tillora::UI::Widgets::Cashier::BottomPanel" << "Payment\nF2" << "Bayar\nF2";
        const QString promotions = QStringLiteral("Tillora::UI::Widgets::PromotionWidget");
        QTest::newRow("promotions page title keeps its ampersand") << promotions << "Promotions & Discounts"
                                                                   << "Promosi & Diskon";
        QTest::newRow("member-only mark keeps its leading space") << promotions << " [Member Only]"
                                                                  << " [Hanya Member]";
        QTest::newRow("detail load error keeps its placeholder")
            << promotions << "Error loading promotion details: %1" << "Error memuat detail promosi: %1";
        QTest::newRow("loyalty rewards tooltip keeps its placeholder")
            << "Tillora::UI::Dialogs::LoyaltyRewardsDialog" << "Not enough points (need %1)"
            << "Poin tidak cukup (perlu %1)";
    }
    void textsReachTheirClass()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, indonesian);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
        QCOMPARE(translator.translate(context.toUtf8().constData(), source.toUtf8().constData()), indonesian);
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
