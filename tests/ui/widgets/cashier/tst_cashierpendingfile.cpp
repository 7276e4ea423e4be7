#include "support/cashiertabfixture.h"
#include "support/programlook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

using namespace Tillora::Test;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::UI::Widgets::CashierWidget;

namespace {
const QString kReleasePath = QStringLiteral("/api/v1/receipts/release-number");

QByteArray saleFile(const QJsonArray &items, const QString &reference = QStringLiteral("POS-01-000777"),
                    const QString &createdAt = QStringLiteral("2024-03-01T10:15:00"))
{
    return QJsonDocument(QJsonObject{{"created_at", createdAt},
                                     {"customer_id", 12},
                                     {"customer_name", "Budi"},
                                     {"items", items},
                                     {"pos_reference", reference}})
        .toJson();
}
} // namespace

class TestCashierPendingFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_fx = std::make_unique<CashierTabFixture>(); }
    void cleanupTestCase() { m_fx.reset(); }
    void init()
    {
        m_fx->startTest();
        m_dialogs = std::make_shared<FakeCashierDialogs>();
        CashierWidget::setDefaultDialogs(m_dialogs);
        m_approvals = std::make_unique<ApprovalRecorder>();
    }
    void cleanup()
    {
        m_fx->closeTab();
        CashierWidget::setDefaultDialogs(nullptr);
        m_approvals.reset();
    }

    void fileFollowsTheSale_data()
    {
        QTest::addColumn<int>("tabId");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("numbered tab") << 1 << "pending_transaction_tab_1.json";
        QTest::newRow("tab -1") << -1 << "pending_transaction.json";
    }
    void fileFollowsTheSale()
    {
        QFETCH(int, tabId);
        QFETCH(QString, fileName);
        CashierWidget *tab = m_fx->openTab(tabId);
        QCOMPARE(QFileInfo(tab->getPendingTransactionFilePath()).fileName(), fileName);
        QVERIFY(!QFile::exists(tab->getPendingTransactionFilePath()));

        m_fx->scan(QStringLiteral("3*ZT-KOPI-01"));
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        tab->flushPendingTransaction();
        const QByteArray written = CashierTabFixture::readPending(tabId);
        const QJsonObject sale = QJsonDocument::fromJson(written).object();
        QCOMPARE(sale.keys(), (QStringList{"created_at", "customer_id", "customer_name", "items", "pos_reference"}));
        QVERIFY(QDateTime::fromString(sale.value("created_at").toString(), "yyyy-MM-ddTHH:mm:ss").isValid());
        QCOMPARE(sale.value("pos_reference").toString(), tab->posReference());
        QCOMPARE(sale.value("customer_id").toInt(), 0);
        const QJsonArray items = sale.value("items").toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toObject().value("barcode").toString(), QStringLiteral("ZT-KOPI-01"));
        QCOMPARE(items.at(0).toObject().value("qty").toDouble(), 3.0);
        QCOMPARE(items.at(1).toObject().value("barcode").toString(), QStringLiteral("ZT-TEH-01"));
        QVERIFY(written.contains("\n    ")); // indented

        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(tab->getPendingTransactionFilePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));

        // Nothing changed: the file is not written again.
        CashierTabFixture::writePending(tabId, "marker");
        tab->savePendingTransaction();
        QCOMPARE(CashierTabFixture::readPending(tabId), QByteArray("marker"));

        tab->cartService()->removeItem(1);
        tab->savePendingTransaction();
        QCOMPARE(QJsonDocument::fromJson(CashierTabFixture::readPending(tabId)).object().value("items").toArray().size(), 1);
        tab->cartService()->removeItem(0);
        tab->savePendingTransaction();
        QVERIFY(!QFile::exists(tab->getPendingTransactionFilePath()));
    }

    void restoreQuestionAndAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("approve");
        QTest::addColumn<bool>("restored");
        QTest::newRow("Restore") << "Restore" << true << true;
        QTest::newRow("Escape means Restore") << "Esc" << true << true;
        QTest::newRow("Hapus with approval discards") << "Hapus" << true << false;
        QTest::newRow("Hapus refused restores") << "Hapus" << false << true;
    }
    void restoreQuestionAndAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, approve);
        QFETCH(bool, restored);
        CashierTabFixture::writePending(1, saleFile({CashierTabFixture::storedLine("ZT-KOPI-01", 2, "Kopi Lama", 9000),
                                                     CashierTabFixture::storedLine("ZT-TEH-01", 1.0)}));
        m_approvals->approve = approve;
        ModalResponder responder;
        if (answer == QLatin1String("Esc"))
            responder.pressKey(Qt::Key_Escape);
        else
            responder.pressButton(answer);
        CashierWidget *tab = m_fx->openTab(1);
        QCOMPARE(responder.shown().size(), 1);
        const ShownModal question = responder.shown().first();
        QCOMPARE(question.title, QStringLiteral("Restore Cart?"));
        QCOMPARE(question.text, QStringLiteral("Ada draft transaksi dari session terakhir."));
        QCOMPARE(question.informativeText, QStringLiteral("2 barang, dibuat: 2024-03-01T10:15:00\n\nRestore?"));
        QCOMPARE(question.buttons, (QStringList{"Restore", "Hapus"}));
        QCOMPARE(m_approvals->reasons, answer == QLatin1String("Hapus") ? QStringList{"Clear cart"} : QStringList());

        if (restored) {
            QCOMPARE(m_fx->gridBarcodes(), (QStringList{"ZT-KOPI-01", "ZT-TEH-01"}));
            QCOMPARE(tab->itemTable()->getItemQty(0), 2.0);
            QCOMPARE(tab->itemTable()->getItemPrice(0), 12500.0); // today's price, not the stored one
            QCOMPARE(tab->itemTable()->table()->item(0, 1)->text(), QStringLiteral("Kopi Tubruk Zeta"));
            QCOMPARE(m_fx->saleNumber(), QStringLiteral("POS-01-000777"));
            QCOMPARE(tab->posReference(), QStringLiteral("POS-01-000777"));
            QCOMPARE(m_fx->server().requestsTo("POST", kReleasePath).size(), 0);
            // Saved in full under a fresh time, with its member.
            const QJsonObject sale = QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object();
            QCOMPARE(sale.value("items").toArray().size(), 2);
            QCOMPARE(sale.value("customer_id").toInt(), 12);
            QCOMPARE(sale.value("customer_name").toString(), QStringLiteral("Budi"));
            QVERIFY(sale.value("created_at").toString() != QStringLiteral("2024-03-01T10:15:00"));
        } else {
            QCOMPARE(tab->itemTable()->rowCount(), 0);
            QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
            QCOMPARE(m_fx->saleNumber(), QStringLiteral("Ready"));
            const auto releases = m_fx->server().requestsTo("POST", kReleasePath);
            QCOMPARE(releases.size(), 1);
            QCOMPARE(MiddlewareFixture::bodyOf(releases.first()).value("pos_reference").toString(),
                     QStringLiteral("POS-01-000777"));
        }
    }

    // On the Indonesian screen the question and its button are Indonesian, and the button restores.
    void restoreQuestionInIndonesian()
    {
        CashierTabFixture::writePending(1, saleFile({CashierTabFixture::storedLine("ZT-KOPI-01", 2, "Kopi Lama", 9000)}));
        const Tillora::Test::ProgramLook look(QStringLiteral("id"));
        QVERIFY(look.isComplete());
        ModalResponder responder;
        responder.pressButton(QStringLiteral("Pulihkan"));
        m_fx->openTab(1);
        QCOMPARE(responder.shown().size(), 1);
        const ShownModal question = responder.shown().first();
        QCOMPARE(question.title, QStringLiteral("Pulihkan Keranjang?"));
        QCOMPARE(question.informativeText, QStringLiteral("1 barang, dibuat: 2024-03-01T10:15:00\n\nPulihkan?"));
        QCOMPARE(question.buttons, (QStringList{"Pulihkan", "Hapus"}));
        QCOMPARE(m_fx->gridBarcodes(), QStringList{"ZT-KOPI-01"});
    }

    // A draft thrown away whose number a stored sale carries: its goods may be sold already, and
    // the cashier is told so instead of the release failing silently.
    void discardingADraftWhoseNumberWasSoldSaysSo()
    {
        const QString number = QStringLiteral("POS-01-000888");
        const QJsonObject line{{"barcode", "ZT-KOPI-01"}, {"name", "Kopi"}, {"count", 1}, {"price", 12500},
                               {"total", 12500}, {"discount", 0}, {"final", 12500}, {"unit_id", 1}};
        const QJsonObject sale{{"number", number}, {"user_id", m_fx->middleware.userId},
                               {"machine_id", CashierTabFixture::kMachineId},
                               {"session_id", CashierTabFixture::kSessionId}, {"subtotal", 12500}, {"total", 12500},
                               {"payment_type", 1}, {"payment_method_id", 1}, {"payment", 20000}, {"customer_id", 0},
                               {"reward", 0}, {"additional_charge", 0}, {"allow_zero_stock", true},
                               {"items", QJsonArray{line}}};
        const auto stored = m_fx->middleware.http.post(m_fx->server().url() + QStringLiteral("/api/v1/solds"),
                                                       QJsonDocument(sale).toJson(QJsonDocument::Compact),
                                                       {QStringLiteral("Authorization: Bearer ") + m_fx->middleware.token,
                                                        QStringLiteral("Content-Type: application/json")});
        QVERIFY2(stored.success, qPrintable(stored.message));
        CashierTabFixture::writePending(1, saleFile({CashierTabFixture::storedLine("ZT-KOPI-01", 1.0)}, number));

        ModalResponder responder;
        responder.pressButton(QStringLiteral("Hapus")).pressStandard(QMessageBox::Ok);
        CashierWidget *tab = m_fx->openTab(1);
        QCOMPARE(responder.shown().size(), 2);
        QCOMPARE(responder.last().title, QStringLiteral("Nomor Struk Sudah Terpakai"));
        QVERIFY2(responder.last().text.contains(number), qPrintable(responder.last().text));
        QCOMPARE(m_fx->server().requestsTo("POST", kReleasePath).size(), 1);
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QVERIFY(tab->posReference().isEmpty());
    }

    // The member chosen before the restart is the sale's member again: shown,
    // evaluated with, loaded afresh and written back.
    void restoreBringsBackTheMember()
    {
        QByteArray content = saleFile({CashierTabFixture::storedLine("ZT-KOPI-01", 2)});
        QJsonObject file = QJsonDocument::fromJson(content).object();
        file.insert("customer_id", 1);
        file.insert("customer_name", "Siti (as stored)");
        CashierTabFixture::writePending(1, QJsonDocument(file).toJson());
        ModalResponder responder;
        responder.pressButton("Restore");
        CashierWidget *tab = m_fx->openTab(1);
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(m_fx->gridBarcodes().value(0), QStringLiteral("ZT-KOPI-01"));
        QCOMPARE(tab->bottomPanel()->customerEdit()->text(), QStringLiteral("Siti Rahmawati")); // the middleware's name
        const auto evaluations = m_fx->server().requestsTo("POST", "/api/v1/loyalty-programs/for-cart");
        QVERIFY(!evaluations.isEmpty());
        for (const auto &evaluation : evaluations)
            QCOMPARE(MiddlewareFixture::bodyOf(evaluation).value("customer_id").toInt(), 1);
        QCOMPARE(m_fx->server().requestsTo("GET", "/api/v1/members/1").size(), 1);
        tab->flushPendingTransaction();
        const QJsonObject saved = QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object();
        QCOMPARE(saved.value("customer_id").toInt(), 1);
        QCOMPARE(saved.value("customer_name").toString(), QStringLiteral("Siti Rahmawati"));
    }

    void restoreFetchesEverythingFirst()
    {
        // Unknown: dropped. No answer from the middleware: kept at the stored name and price.
        // Reward lines are not read back; the evaluation makes them again.
        QJsonObject reward = CashierTabFixture::storedLine("DISCOUNT_501", 1, "Discount: Lama", -3500);
        reward.insert("is_reward_line", true);
        const QByteArray original = saleFile({CashierTabFixture::storedLine("ZT-KOPI-01", 2),
                                              CashierTabFixture::storedLine("ZT-HILANG-09", 1, "Hilang", 1000),
                                              CashierTabFixture::storedLine("ZT-TEH-01", 3, "Teh Lama", 9000), reward,
                                              CashierTabFixture::storedLine("ZT-KOPI-01", 1)});
        CashierTabFixture::writePending(1, original);
        ScriptedReply down;
        down.status = 503;
        down.body = R"({"detail":"maintenance"})";
        m_fx->server().script("GET", "/api/v1/items/ZT-TEH-01/cashier", down);
        QList<QByteArray> fileDuringFetches;
        QObject::connect(&m_fx->server(), &Tillora::DevMiddleware::Server::requestFinished, &m_fx->server(),
                         [&](const QString &, const QString &path, int) {
                             if (path.startsWith(QStringLiteral("/api/v1/items/")))
                                 fileDuringFetches.append(CashierTabFixture::readPending(1));
                         });
        QList<double> bases;
        CashierWidget::setDefaultDialogs(m_dialogs);
        ModalResponder responder;
        responder.pressButton("Restore").pressButton("OK");
        CashierWidget *tab = m_fx->openTab(1);
        QObject::disconnect(&m_fx->server(), &Tillora::DevMiddleware::Server::requestFinished, nullptr, nullptr);
        QCOMPARE(responder.shown().size(), 2);
        QCOMPARE(responder.shown().first().informativeText.left(8), QStringLiteral("5 barang"));
        QCOMPARE(responder.last().text, QStringLiteral("Barang tidak ditemukan: ZT-HILANG-09\n"
                                                       "Harga belum dapat diperiksa, dipakai harga draft: ZT-TEH-01"));
        QCOMPARE(fileDuringFetches.size(), 4);
        for (const QByteArray &content : fileDuringFetches)
            QCOMPARE(content, original);

        QCOMPARE(m_fx->gridBarcodes(), (QStringList{"ZT-KOPI-01", "ZT-TEH-01"}));
        QCOMPARE(tab->itemTable()->getItemQty(0), 3.0);
        QCOMPARE(tab->itemTable()->getItemQty(1), 3.0);
        QCOMPARE(tab->itemTable()->getItemPrice(1), 9000.0);
        QCOMPARE(tab->itemTable()->table()->item(1, 1)->text(), QStringLiteral("Teh Lama"));
        QCOMPARE(QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object().value("items").toArray().size(), 2);
    }

    // A draft that is no JSON object is set aside at once, beside the pending file, and the
    // restore box says it could not be read; the next sale writes a file of its own.
    void unreadableDraftIsSetAsideAndNamed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"items\": [");
        QTest::newRow("a list, not an object") << QByteArray("[1, 2]");
        QTest::newRow("a number") << QByteArray("42");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("infinite quantity, no number JSON knows")
            << QByteArray(R"({"items": [{"barcode": "ZT-KOPI-01", "qty": 1e999}]})");
        QTest::newRow("bytes of a damaged disk") << QByteArray("\x00\x00\xff\xfe{\"items\"", 12);
    }
    void unreadableDraftIsSetAsideAndNamed()
    {
        QFETCH(QByteArray, content);
        CashierTabFixture::writePending(1, content);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        CashierWidget *tab = m_fx->openTab(1);
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.last().title, QStringLiteral("Restore Cart"));
        QVERIFY2(responder.last().text.contains(QStringLiteral("tidak dapat dibaca")), qPrintable(responder.last().text));
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
        const QList<QByteArray> aside = CashierTabFixture::takeAsideFiles(1, QStringLiteral("refused"));
        QCOMPARE(aside, QList<QByteArray>{content});

        // Put back, the box names the file it was kept as; a clearing never removes it.
        m_fx->closeTab();
        CashierTabFixture::writePending(1, content);
        responder.pressStandard(QMessageBox::Ok);
        tab = m_fx->openTab(1);
        const QFileInfo pending(CashierTabFixture::pendingPath(1));
        const QStringList names =
            pending.dir().entryList({pending.fileName() + QStringLiteral(".refused-*")}, QDir::Files);
        QCOMPARE(names.size(), 1);
        QVERIFY2(responder.last().text.contains(names.first()), qPrintable(responder.last().text));
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        ApprovalRecorder approvals;
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F9); // the new sale cleared with approval
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        tab->flushPendingTransaction();
        QCOMPARE(CashierTabFixture::takeAsideFiles(1, QStringLiteral("refused")), QList<QByteArray>{content});
    }

    void refusedFilesAreKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("items not a list") << QByteArray(R"({"items": {"barcode": "ZT-KOPI-01"}})");
        QTest::newRow("reference not text") << saleFile({}).replace("\"POS-01-000777\"", "777");
        QTest::newRow("a line that is no object") << saleFile({QJsonValue(5)});
        QTest::newRow("empty code") << saleFile({CashierTabFixture::storedLine("", 1)});
        QTest::newRow("code not text") << QByteArray(R"({"items": [{"barcode": 8991, "qty": 1}]})");
        QTest::newRow("quantity as text") << QByteArray(R"({"items": [{"barcode": "ZT-KOPI-01", "qty": "2"}]})");
    }
    void refusedFilesAreKept()
    {
        QFETCH(QByteArray, content);
        CashierTabFixture::writePending(1, content);
        ModalResponder responder; // no question may be asked
        CashierWidget *tab = m_fx->openTab(1);
        QCOMPARE(responder.shown().size(), 0);
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QCOMPARE(CashierTabFixture::readPending(1), content);
        QCOMPARE(m_fx->server().requestsTo("GET", "/api/v1/items/ZT-KOPI-01/cashier").size(), 0);
        // An empty tab does not remove it; the next sale moves it aside instead of overwriting it.
        tab->savePendingTransaction();
        QCOMPARE(CashierTabFixture::readPending(1), content);
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        tab->flushPendingTransaction();
        const QFileInfo pending(CashierTabFixture::pendingPath(1));
        const QStringList aside =
            pending.dir().entryList({pending.fileName() + QStringLiteral(".refused-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(pending.dir().filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        kept.remove();
        QCOMPARE(QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object().value("items").toArray().size(), 1);
    }

    void referenceWithoutItems()
    {
        CashierTabFixture::writePending(1, saleFile({}));
        ModalResponder responder;
        CashierWidget *tab = m_fx->openTab(1);
        QCOMPARE(responder.shown().size(), 0);
        QCOMPARE(m_fx->saleNumber(), QStringLiteral("POS-01-000777"));
        QCOMPARE(tab->posReference(), QStringLiteral("POS-01-000777"));
        QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
    }

    void failedWritesWarnAfterThree()
    {
        // A folder where the file belongs: every write fails.
        QVERIFY(QDir().mkpath(CashierTabFixture::pendingPath(1)));
        auto removeFolder = qScopeGuard([] { QDir(CashierTabFixture::pendingPath(1)).removeRecursively(); });
        CashierWidget *tab = m_fx->openTab(1);
        ModalResponder responder;
        responder.pressButton("OK");
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        QCOMPARE(responder.shown().size(), 0);
        m_fx->scan(QStringLiteral("ZT-GULA-01"));
        tab->flushPendingTransaction(); // the third failure is reported once it is known
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.last().title, QStringLiteral("Draft Tidak Tersimpan"));
        QCOMPARE(tab->itemTable()->rowCount(), 3);
        removeFolder.dismiss();
        QVERIFY(QDir(CashierTabFixture::pendingPath(1)).removeRecursively());
        m_fx->scan(QStringLiteral("ZT-BERAS-01"));
        tab->flushPendingTransaction();
        QCOMPARE(QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object().value("items").toArray().size(), 4);
    }

    // A scan's sale is written off the scan's own path, but it is on disk
    // before the next scan is handled.
    void eachScanIsOnDiskBeforeTheNext()
    {
        CashierWidget *tab = m_fx->openTab(1);
        const QStringList codes{"ZT-KOPI-01", "ZT-TEH-01", "ZT-GULA-01", "ZT-BERAS-01"};
        QList<int> linesOnDiskAtNextFetch;
        QObject::connect(&m_fx->server(), &Tillora::DevMiddleware::Server::requestFinished, tab,
                         [&](const QString &method, const QString &path, int) {
                             if (method == QLatin1String("GET") && path.endsWith(QLatin1String("/cashier")))
                                 linesOnDiskAtNextFetch.append(QJsonDocument::fromJson(CashierTabFixture::readPending(1))
                                                                   .object()
                                                                   .value("items")
                                                                   .toArray()
                                                                   .size());
                         });
        QLineEdit *entry = tab->itemEntryFields()->codeEdit();
        for (const QString &code : codes) {
            // Typed and entered without waiting for the file (the fixture's scan waits).
            entry->setText(code);
            QTest::keyClick(entry, Qt::Key_Return);
        }
        // When the item of scan n is fetched, the n - 1 lines before it are already in the file.
        QCOMPARE(linesOnDiskAtNextFetch, (QList<int>{0, 1, 2, 3}));
    }

    // The promotion lookup can wait long on the middleware: a crash then must
    // still find the line just scanned in the file, and the restore keeps it.
    void lineIsOnDiskWhileThePromotionsAreLookedUp()
    {
        CashierWidget *tab = m_fx->openTab(1);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const QString forCart = QStringLiteral("/api/v1/loyalty-programs/for-cart");
        ScriptedReply slow;
        slow.runRoute = true;
        slow.delayMs = 2500;
        m_fx->server().script(QStringLiteral("POST"), forCart, slow);
        m_fx->server().clearJournal();

        // What a kill -9 while the lookup waits would leave behind.
        QByteArray fileDuringLookup;
        bool lookupAnswered = false;
        QObject::connect(&m_fx->server(), &Tillora::DevMiddleware::Server::requestFinished, tab,
                         [&](const QString &, const QString &path, int) { lookupAnswered |= path == forCart; });
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, tab, [&] {
            if (lookupAnswered || m_fx->server().requestsTo(QStringLiteral("POST"), forCart).isEmpty())
                return;
            const QByteArray now = CashierTabFixture::readPending(1);
            if (now.contains("ZT-TEH-01")) {
                fileDuringLookup = now;
                watch.stop();
            }
        });
        watch.start();
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        watch.stop();
        QVERIFY(lookupAnswered);
        QVERIFY2(!fileDuringLookup.isEmpty(), "the new line was not on disk while the lookup waited");
        const QString number = tab->posReference();

        m_fx->closeTab();
        CashierTabFixture::writePending(1, fileDuringLookup);
        ModalResponder responder;
        responder.pressButton(QStringLiteral("Restore"));
        m_fx->openTab(1);
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{"ZT-KOPI-01", "ZT-TEH-01"}));
        QCOMPARE(m_fx->tab()->posReference(), number);
    }

private:
    std::unique_ptr<CashierTabFixture> m_fx;
    std::shared_ptr<FakeCashierDialogs> m_dialogs;
    std::unique_ptr<ApprovalRecorder> m_approvals;
};

QTEST_MAIN(TestCashierPendingFile)
#include "tst_cashierpendingfile.moc"
