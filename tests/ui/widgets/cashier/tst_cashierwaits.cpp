// A cashier tab while the middleware is slow or away: keys pressed during a
// scan's waits, the sign that it waits, and a payment on promotions the
// promotion lookup could not verify. Against the development middleware, the
// dialogs scripted. Also runs on xcb (the keys through X's key handling).

#include "support/cashiertabfixture.h"
#include "support/textfit.h"

#include "ui/common/tabwidget.h"
#include "ui/widgets/cashier/infopanelwidget.h"

#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QtTest>

using namespace Tillora::Test;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::UI::Widgets::CashierWidget;
using Tillora::UI::Widgets::PaymentDialog;
using Tillora::UI::Widgets::TabWidget;

namespace {

const QString kForCart = QStringLiteral("/api/v1/loyalty-programs/for-cart");
const QString kFlashSaleCan = QStringLiteral("8991074100777"); // Rp 1.500 off each, reward 10001
constexpr int kFlashSaleReward = 10001;

bool hasReward(CashierWidget *tab, int rewardId)
{
    for (const QVariant &line : tab->getCartItems()) {
        if (line.toMap().value(QStringLiteral("reward_id")).toInt() == rewardId)
            return true;
    }
    return false;
}

QString busyText(CashierWidget *tab)
{
    QWidget *sign = tab->bottomPanel()->busySign();
    return sign->isVisible() ? sign->findChild<QLabel *>(QStringLiteral("busyText"))->text() : QString();
}

} // namespace

class TestCashierWaits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_fx = std::make_unique<CashierTabFixture>(); }
    void cleanupTestCase() { m_fx.reset(); }
    void init() { m_fx->startPayingTest(); }
    void cleanup()
    {
        m_fx->server().clearScripts();
        m_fx->finishTest();
    }

    // The lookup fails on the scan of the flash-sale can: the last good
    // programs (the coffee's) give it no discount. F2 asks the lookup once
    // more; the payment opens with the discount, or, when the lookup fails
    // again, with a warning line saying so and what to do.
    void unverifiedPromotionsAreCheckedBeforePaying_data()
    {
        QTest::addColumn<int>("failedAtScan");  // failed lookup replies on the can's scan
        QTest::addColumn<int>("failedAtF2");    // and on F2
        QTest::addColumn<int>("asksOnF2");      // lookup requests F2 makes
        QTest::addColumn<bool>("discounted");   // the can's discount is in the cart the dialog pays
        QTest::addColumn<bool>("warned");
        QTest::addColumn<bool>("noticeAfter"); // the ticker's notice still up once the dialog opened
        QTest::newRow("verified: F2 asks nothing") << 0 << 0 << 0 << true << false << false;
        QTest::newRow("unverified, the lookup is back on F2") << 2 << 0 << 1 << true << false << false;
        QTest::newRow("unverified, the lookup fails again on F2") << 2 << 2 << 2 << false << true << true;
    }
    void unverifiedPromotionsAreCheckedBeforePaying()
    {
        QFETCH(int, failedAtScan);
        QFETCH(int, failedAtF2);
        QFETCH(int, asksOnF2);
        QFETCH(bool, discounted);
        QFETCH(bool, warned);
        QFETCH(bool, noticeAfter);
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));

        failLookups(failedAtScan);
        m_fx->scan(kFlashSaleCan);
        QCOMPARE(hasReward(tab, kFlashSaleReward), failedAtScan == 0);
        if (failedAtScan > 0)
            QTRY_COMPARE(tab->infoFeedService()->notices().size(), 1);

        failLookups(failedAtF2);
        const qsizetype asked = m_fx->server().requestsTo(QStringLiteral("POST"), kForCart).size();
        bool discountInCart = false;
        bool warningShown = false;
        bool noticeUp = false;
        QString warning;
        dialogs->payment = [&](PaymentDialog *dialog) {
            QCoreApplication::processEvents(); // a failure's notice is queued
            noticeUp = !tab->infoFeedService()->notices().isEmpty();
            discountInCart = hasReward(tab, kFlashSaleReward);
            auto *line = dialog->findChild<QLabel *>(QStringLiteral("promotionWarning"));
            warningShown = line && !line->isHidden();
            warning = line ? line->text() : QString();
            return 0; // cancelled
        };
        m_fx->pressF2(tab);
        QCOMPARE(dialogs->payments, 1);
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kForCart).size() - asked, qsizetype(asksOnF2));
        QCOMPARE(discountInCart, discounted);
        QCOMPARE(warningShown, warned);
        // A notice that no longer holds goes with the lookup that mended it.
        QCOMPARE(noticeUp, noticeAfter);
        if (warned) {
            QVERIFY2(warning.contains(QStringLiteral("PROMO TIDAK TERVERIFIKASI")), qPrintable(warning));
            QVERIFY2(warning.contains(QStringLiteral("cek harga promo sebelum menyelesaikan transaksi.")),
                     qPrintable(warning));
        }
    }

    // The ticker's notice of a failed lookup is a warning, not one more
    // advert: it stands in the ticker's place with what to do, and the
    // store's line comes back after it.
    void unverifiedNoticeIsAWarningInTheTicker()
    {
        CashierWidget *tab = m_fx->openTab();
        auto *ticker = tab->bottomPanel()->infoPanel();
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        failLookups(2);
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        QTRY_VERIFY(tab->infoFeedService()->notices().size() == 1);
        auto *notice = ticker->findChild<QLabel *>(QStringLiteral("tickerNotice"));
        QVERIFY(notice);
        QTRY_VERIFY(notice->isVisible());
        QVERIFY2(notice->text().contains(QStringLiteral("PROMO TIDAK TERVERIFIKASI")), qPrintable(notice->text()));
        QVERIFY2(notice->text().contains(QStringLiteral("cek harga promo sebelum menyelesaikan transaksi.")),
                 qPrintable(notice->text()));
    }

    // A scan whose promotion lookup is slow: the tab shows that it waits,
    // and a key pressed meanwhile is not lost: F2 is carried out when the
    // wait ends (or says why not), any other key is named as not done.
    void keysWhileALookupWaits_data()
    {
        QTest::addColumn<QString>("slow");      // "promotions": the lookup; "item": a refused item lookup
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("signSays");  // in the wait sign while it waits
        QTest::addColumn<int>("payments");      // payment dialogs opened after the wait
        QTest::addColumn<QStringList>("boxes"); // titles of the boxes that came
        QTest::newRow("F2 during the promotion lookup is carried out after it")
            << "promotions" << int(Qt::Key_F2) << "F2 diterima: pembayaran dibuka setelah ini." << 1 << QStringList();
        QTest::newRow("F4 during the promotion lookup is named, not done")
            << "promotions" << int(Qt::Key_F4) << "F4 tidak dijalankan: tekan lagi setelah ini." << 0 << QStringList();
        QTest::newRow("F2 during a scan that brings nothing says why not")
            << "item" << int(Qt::Key_F2) << "F2 diterima: pembayaran dibuka setelah ini." << 0
            << QStringList{QStringLiteral("Barang Tidak Ditemukan"), QStringLiteral("Pembayaran Tidak Dibuka")};
    }
    void keysWhileALookupWaits()
    {
        QFETCH(QString, slow);
        QFETCH(int, key);
        QFETCH(QString, signSays);
        QFETCH(int, payments);
        QFETCH(QStringList, boxes);
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        const bool promotions = slow == QLatin1String("promotions");
        if (promotions)
            m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        ScriptedReply reply;
        reply.delayMs = 1500;
        reply.times = 1;
        QString code = QStringLiteral("ZT-TEH-01");
        if (promotions) {
            reply.runRoute = true;
            m_fx->server().script(QStringLiteral("POST"), kForCart, reply);
        } else {
            code = QStringLiteral("ZT-TIDAK-ADA");
            reply.status = 404;
            reply.body = R"({"detail":"Item not found"})";
            m_fx->server().script(QStringLiteral("GET"), QStringLiteral("/api/v1/items/%1/cashier").arg(code), reply);
        }
        const int rowsBefore = tab->itemTable()->rowCount();
        // At the till's smallest screen the sign reads whole. With TILLORA_SCREENSHOTS set, the
        // tab with its sign is saved there.
        tab->setGeometry(QRect(0, 0, 1024, 768));
        const QString folder = qEnvironmentVariable("TILLORA_SCREENSHOTS");
        QString cut;
        QString previous;
        QStringList measured;

        // The key is pressed once the tab waits; the sign read until the wait ends.
        QStringList signs;
        bool pressed = false;
        QTimer probe;
        connect(&probe, &QTimer::timeout, tab, [&] {
            if (!tab->isBusy())
                return;
            if (!pressed && (!promotions || busyText(tab).startsWith(QStringLiteral("Memeriksa promo")))) {
                pressed = true;
                QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key(key));
            }
            const QString text = busyText(tab);
            if (!text.isEmpty() && !signs.contains(text))
                signs.append(text);
            // Measured once it has been laid out (a tick later).
            if (!text.isEmpty() && text == previous && !measured.contains(text)) {
                measured.append(text);
                cut += Tillora::Test::cutText(tab->bottomPanel()->busySign()->findChild<QLabel *>(QStringLiteral("busyText")));
                if (!folder.isEmpty() && text.contains(signSays)) {
                    QDir().mkpath(folder);
                    tab->grab().save(QStringLiteral("%1/wait-sign-%2-%3.png")
                                         .arg(folder, QGuiApplication::platformName(),
                                              QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
                }
            }
            previous = text;
        });
        probe.start(20);
        ModalResponder responder;
        for (qsizetype i = 0; i < boxes.size(); ++i)
            responder.pressStandard(QMessageBox::Ok);
        m_fx->scan(code);
        QVERIFY(pressed);
        QVERIFY2(!signs.isEmpty() && signs.last().contains(signSays), qPrintable(signs.join(QLatin1Char('|'))));
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        if (promotions)
            QVERIFY2(signs.first().startsWith(QStringLiteral("Memeriksa promo ke server")), qPrintable(signs.first()));

        if (!boxes.isEmpty())
            QVERIFY(responder.waitForShown(int(boxes.size())));
        QTRY_COMPARE(dialogs->payments, payments);
        QTRY_VERIFY(!tab->bottomPanel()->busySign()->isVisible());
        probe.stop();
        QStringList titles;
        for (const auto &shown : responder.shown())
            titles.append(shown.title);
        QCOMPARE(titles, boxes);
        QCOMPARE(tab->itemTable()->rowCount(), rowsBefore + (promotions ? 1 : 0));
        // Nothing is left to run later.
        QTest::qWait(200);
        QCOMPARE(dialogs->payments, payments);
        QCOMPARE(responder.shown().size(), boxes.size());
    }

    // F2 kept while the tab waited, but the cashier went to the other tab
    // meanwhile: no payment opens behind the tab on screen.
    void keptPaymentKeyIsDroppedWhenTheTabIsLeft()
    {
        TwoCashierTabs tabs;
        auto &group = tabs.group;
        CashierWidget *first = tabs.first;
        CashierWidget *second = tabs.second;
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));
        group.setCurrentIndex(0);
        auto firstDialogs = m_fx->fakeDialogs(first);
        auto secondDialogs = m_fx->fakeDialogs(second);
        QLineEdit *code = first->itemEntryFields()->codeEdit();
        code->setText(QStringLiteral("ZT-KOPI-01"));
        QTest::keyClick(code, Qt::Key_Return);
        ScriptedReply slow;
        slow.runRoute = true;
        slow.delayMs = 1500;
        slow.times = 1;
        m_fx->server().script(QStringLiteral("POST"), kForCart, slow);

        bool pressed = false;
        QTimer probe;
        connect(&probe, &QTimer::timeout, first, [&] {
            if (pressed || !first->isBusy() || !busyText(first).startsWith(QStringLiteral("Memeriksa promo")))
                return;
            pressed = true;
            QTest::keyClick(code, Qt::Key_F2);
            group.nextTab(); // the cashier turns to the other sale
        });
        probe.start(20);
        code->setText(QStringLiteral("ZT-TEH-01"));
        QTest::keyClick(code, Qt::Key_Return);
        probe.stop();
        QVERIFY(pressed);
        QCOMPARE(group.currentWidget(), static_cast<QWidget *>(second));
        QTRY_VERIFY(!first->bottomPanel()->busySign()->isVisibleTo(first));
        QTest::qWait(200);
        QCOMPARE(firstDialogs->payments, 0);
        QCOMPARE(secondDialogs->payments, 0);
        QCOMPARE(first->itemTable()->rowCount(), 2);
    }

private:
    // The next lookup replies fail (503; a failed lookup is asked twice).
    void failLookups(int replies)
    {
        if (replies <= 0)
            return;
        ScriptedReply failed;
        failed.status = 503;
        failed.body = R"({"detail":"promotion service unavailable"})";
        failed.times = replies;
        m_fx->server().script(QStringLiteral("POST"), kForCart, failed);
    }

    std::unique_ptr<CashierTabFixture> m_fx;
};

QTEST_MAIN(TestCashierWaits)
#include "tst_cashierwaits.moc"
