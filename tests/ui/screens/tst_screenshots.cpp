// The screens a cashier, a supervisor and an administrator meet, laid out on
// the two common till screens (1024x768 and 1366x768): nothing reaches past
// the screen, and with TILLORA_SCREENSHOTS set each is saved there as a PNG
// (run under Xvfb to look at them as drawn by the X server's fonts).
#include "support/cashiertabfixture.h"
#include "ui/dialogs/cashcountdialog.h"
#include "ui/dialogs/configdialog.h"
#include "ui/dialogs/customerdialog.h"
#include "ui/dialogs/multipaymentdialog.h"
#include "ui/dialogs/paymentdialog.h"
#include "ui/dialogs/sessionclosedialog.h"
#include "ui/dialogs/voucherinputdialog.h"
#include "ui/common/iconfont.h"
#include "ui/common/stylemanager.h"
#include "ui/widgets/cashier/toppanel.h"
#include "ui/widgets/settingswidget.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPainter>
#include <QLabel>
#include <QTabWidget>
#include <QTranslator>
#include <QtTest>

#include <memory>

using namespace Tillora;
using Tillora::Test::CashierTabFixture;

namespace {

// Builds a payment method in the map form the dialogs below are given. The cash count flag is off
// unless asked for, so in storeMethods() Cash alone carries it.
QVariantMap method(int id, const QString &name, const QString &type, bool cashCount = false)
{
    return QVariantMap{{"id", id}, {"name", name}, {"type", type}, {"is_cash_count", cashCount}};
}

QVariantList storeMethods()
{
    return {method(1, "Cash", "cash", true), method(2, "BCA Debit", "bank"), method(3, "QRIS BCA", "bank"),
            method(4, "BNI Debit", "bank")};
}

// screens_data() turns these into one row per size, so a size added here runs through the whole of
// screens() as well.
const QList<QSize> kScreens{QSize(1024, 768), QSize(1366, 768)};

} // namespace

// The cases in screens() run one after another on a shared fixture and server, so they close their
// tab and clear their scripted replies before the next one starts. A failed check written directly
// in screens() returns from it and skips the cases after it for that screen size.
class TestScreenshots : public QObject
{
    Q_OBJECT

    std::unique_ptr<CashierTabFixture> m_fx;
    // Qt keeps a pointer to an installed translator and does not own it, so this lives as long as
    // the test object and is removed in cleanupTestCase().
    QTranslator m_translator;
    // StyleManager is handed the bare pointer; cleanupTestCase() sets it back to null before this
    // object goes.
    std::unique_ptr<UI::IconFont> m_icons;
    // Empty when the variable is unset: sizes are still checked, but no picture is written.
    QString m_folder;

    // Saves the widget as drawn when a folder is given; checks it fits the screen.
    void take(QWidget *widget, const QString &name, const QSize &screen)
    {
        // A failure here marks the test as failed but returns from take() alone, so the caller
        // carries on and a box waiting for its click is still closed.
        QVERIFY2(widget->width() <= screen.width() && widget->height() <= screen.height(),
                 qPrintable(QStringLiteral("%1: %2x%3").arg(name).arg(widget->width()).arg(widget->height())));
        if (m_folder.isEmpty())
            return;
        // Gives names such as cashier-empty-1024x768.png, so the two sizes don't overwrite each
        // other's pictures.
        const QString file = QStringLiteral("%1/%2-%3x%4.png").arg(m_folder, name).arg(screen.width()).arg(screen.height());
        QVERIFY2(widget->grab().save(file), qPrintable(file));
    }

    // Takes ownership of the dialog: it is deleted on return, also when the wait for exposure
    // fails, so callers must not touch it afterwards.
    template<typename Dialog>
    void showDialog(Dialog *dialog, const QString &name, const QSize &screen)
    {
        std::unique_ptr<Dialog> owned(dialog);
        // Must come before show(), since Qt ignores a change of modality on a window that is
        // already visible.
        dialog->setModal(false);
        dialog->show();
        // The size is measured after the window is exposed, when its layout has been applied.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        take(dialog, name, screen);
    }

private slots:
    // The style sheet, icons and translator are set up before the fixture, because widgets fetch
    // their translated texts while they are being built; a translator installed later would leave
    // those in the source language.
    void initTestCase()
    {
        m_folder = qEnvironmentVariable("TILLORA_SCREENSHOTS");
        if (!m_folder.isEmpty())
            QDir().mkpath(m_folder);
        qApp->setStyleSheet(UI::StyleManager::getApplicationStyleSheet());
        // The icons as the program draws them.
        m_icons = std::make_unique<UI::IconFont>();
        m_icons->initFontAwesome();
        UI::StyleManager::setIconFont(m_icons.get());
        QVERIFY(m_translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
        QCoreApplication::installTranslator(&m_translator);
        m_fx = std::make_unique<CashierTabFixture>();
    }
    void cleanupTestCase()
    {
        // The fixture goes first, while the translator and the icon font it was created under are
        // still in place.
        m_fx.reset();
        QCoreApplication::removeTranslator(&m_translator);
        UI::StyleManager::setIconFont(nullptr);
    }
    // Qt Test calls init() before each data row, so both screen sizes begin with a startTest() of
    // their own.
    void init() { m_fx->startTest(); }

    void screens_data()
    {
        QTest::addColumn<QSize>("screen");
        for (const QSize &s : kScreens)
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(s.width()).arg(s.height()))) << s;
    }
    void screens()
    {
        // 56 px are taken off for the two bars: a 1024x768 screen leaves the tab 1024x712.
        QFETCH(QSize, screen);
        // The cashier tab fills the window below the menu bar and above the status bar.
        const QSize tabSize(screen.width(), screen.height() - 56);
        UI::Widgets::CashierWidget *tab = m_fx->openTab();
        // Nothing in the tab asks for more than the screen gives it.
        QVERIFY2(tab->minimumSizeHint().width() <= tabSize.width() && tab->minimumSizeHint().height() <= tabSize.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(tab->minimumSizeHint().width()).arg(tab->minimumSizeHint().height())));
        tab->resize(tabSize);
        // Runs the event loop for a moment so that pending layout and paint events are handled
        // before the picture is taken.
        QTest::qWait(50);
        take(tab, QStringLiteral("cashier-empty"), screen);
        // Eleven different codes; with ZT-GULA-01 scanned after them they make the twelve lines in
        // the picture's name.
        const QStringList demo{"8991037100073", "8991037100141", "8991037100219", "8991037100288",
                               "8991074100494", "8991074100562", "8991074100630", "8991111101262",
                               "8991185102172", "8991185102240", "8991222102660"};
        for (const QString &barcode : demo)
            m_fx->scan(barcode);
        m_fx->scan(QStringLiteral("7*ZT-GULA-01")); // the order discount follows
        QTest::qWait(50);
        take(tab, QStringLiteral("cashier-12-lines-promotion"), screen);
        // The summary's figures are whole: "15.007 (termasuk)", not "5.007 (termasuk)".
        for (QLabel *value : {tab->topPanel()->subtotalValueLabel(), tab->topPanel()->discountValueLabel(),
                              tab->topPanel()->totalValueLabel(), tab->topPanel()->taxValueLabel()})
            QVERIFY2(value->width() >= value->sizeHint().width(), qPrintable(value->text()));
        // Makes sure the width check above measured the tax figure with its suffix, the long form
        // that could be cut.
        QVERIFY(tab->topPanel()->taxValueLabel()->text().endsWith(QStringLiteral("(termasuk)")));
        m_fx->closeTab();

        // A restore that set lines aside names each with the reason.
        const QJsonArray stored{CashierTabFixture::storedLine("ZT-TEH-01", 2, "Teh Melati Zeta", 10000),
                                CashierTabFixture::storedLine("ZT-BERAS-01", 100001, "Beras Curah Zeta", 3333),
                                CashierTabFixture::storedLine("ZT-KOPI-01", 1e-300, "Kopi Tubruk Zeta", 12500)};
        // The draft has to be stored before openTab(1) looks for it. Beside an ordinary first line
        // it holds 100001 and 1e-300, one very large and one barely above zero.
        CashierTabFixture::writePending(1, QJsonDocument(QJsonObject{{"created_at", "2024-03-01T10:15:00"},
                                                                     {"items", stored}})
                                               .toJson());
        {
            // The answers are queued before the tab is opened, because the boxes appear during
            // openTab(1) and hold it up until they are answered. The first gets the Yes button,
            // the second goes to the function given to run().
            Test::ModalResponder responder;
            responder.pressRole(QMessageBox::YesRole); // "Pulihkan" on this Indonesian screen
            responder.run([&](QWidget *box) {
                // Brings the box to the size its text needs before it is measured and drawn. The
                // click at the end closes it; without that the call that opened it would not
                // return.
                box->adjustSize();
                take(box, QStringLiteral("restore-set-aside"), screen);
                qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
            });
            m_fx->openTab(1);
            QCOMPARE(responder.shown().size(), 2);
        }
        m_fx->closeTab();

        // A draft that is no JSON object is set aside, and the restore box says so.
        CashierTabFixture::writePending(1, QByteArray("{\"items\": [{\"barcode\": \"ZT-TEH"));
        {
            // The text breaks off inside a string, so nothing can be parsed from it. One box is
            // expected here instead of two, as there is no question about restoring to answer
            // first.
            Test::ModalResponder responder;
            responder.run([&](QWidget *box) {
                box->adjustSize();
                take(box, QStringLiteral("restore-unreadable"), screen);
                qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
            });
            m_fx->openTab(1);
            QCOMPARE(responder.shown().size(), 1);
        }
        m_fx->closeTab();

        // An abandoned sale whose card payment was approved: void it on the terminal.
        {
            // Declared inside this block while the tab outlives it, which is why the tab's service
            // is set back to null before the block ends.
            Test::FakeTerminalPaymentService edc;
            // Hides the outer tab, which was closed above; the rest of this block works on the new
            // one.
            UI::Widgets::CashierWidget *tab = m_fx->openTab();
            tab->resize(tabSize);
            edc.addProfile(QStringLiteral("bni-1"), QStringLiteral("BNI"));
            // The method name here has to match the one given to approveOnTerminal(), and the
            // profile id the one added above, for the payment to reach this terminal.
            edc.routeMethod(QStringLiteral("Debit"), QStringLiteral("bni-1"));
            tab->setTerminalService(&edc);
            tab->onPaymentMethodsLoaded(Test::PaymentScripts::methodsWithDebit());
            auto dialogs = m_fx->fakeDialogs(tab);
            dialogs->payment = Test::PaymentScripts::approveOnTerminal(&edc, QStringLiteral("Debit"), 12500);
            m_fx->scan(QStringLiteral("ZT-KOPI-01"));
            // The terminal approves, then the connection drops while the sale is being posted.
            // That leaves a paid sale without a reply, and the cart is expected to be locked.
            DevMiddleware::ScriptedReply dropped;
            dropped.dropConnection = true;
            m_fx->server().script(QStringLiteral("POST"), QStringLiteral("/api/v1/solds"), dropped);
            Test::ModalResponder responder;
            // Answers the message shown during F2. The two answers queued further down are for F9:
            // first the button that abandons the sale, then the box asking for the void.
            responder.pressStandard(QMessageBox::Ok);
            Test::CashierTabFixture::pressF2(tab);
            QVERIFY(tab->isCartLocked());
            // Takes the dropped connection away again so that requests made from here on get
            // normal replies.
            m_fx->server().clearScripts();
            Test::ApprovalRecorder approvals;
            responder.pressButton(QStringLiteral("Batalkan Transaksi"));
            responder.run([&](QWidget *box) {
                box->adjustSize();
                take(box, QStringLiteral("void-on-terminal"), screen);
                qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
            });
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F9);
            QCOMPARE(responder.last().title, QStringLiteral("Void Pembayaran di EDC"));
            // The fake terminal is destroyed at the end of this block, before closeTab(), so the
            // tab must let go of it here.
            tab->setTerminalService(nullptr);
        }
        m_fx->closeTab();

        // A login the middleware no longer takes names the cause and the way out.
        m_fx->openTab()->resize(tabSize);
        // Scanned before the refusal is scripted, so the tab already holds a line when the login
        // is turned down.
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        // Kept outside the block below because the payment case scripts the same 401 reply again,
        // on another address.
        DevMiddleware::ScriptedReply forgotten;
        forgotten.status = 401;
        forgotten.body = R"({"detail":"Could not validate credentials"})";
        // The script names the path of ZT-TEH-01, so it is the scan of that item that meets the
        // refusal.
        m_fx->server().script(QStringLiteral("GET"), QStringLiteral("/api/v1/items/ZT-TEH-01/cashier"), forgotten);
        {
            Test::ModalResponder responder;
            responder.run([&](QWidget *box) {
                box->adjustSize();
                take(box, QStringLiteral("login-refused"), screen);
                qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
            });
            m_fx->scan(QStringLiteral("ZT-TEH-01"));
            QCOMPARE(responder.shown().size(), 1);
            QCOMPARE(responder.last().title, QStringLiteral("Login Kedaluwarsa"));
        }
        // Without this the refusal would still be scripted when the next case opens its tab.
        m_fx->server().clearScripts();
        m_fx->closeTab();

        // The same at payment: the flash-sale can's quota reservation refused for the login.
        UI::Widgets::CashierWidget *paying = m_fx->openTab();
        paying->resize(tabSize);
        m_fx->scan(QStringLiteral("8991074100777"));
        // Scripted after the scan, so the item gets into the cart normally and the refusal comes
        // with F2.
        m_fx->server().script(QStringLiteral("POST"), QStringLiteral("/api/v1/promotions/reserve"), forgotten);
        {
            Test::ModalResponder responder;
            responder.run([&](QWidget *box) {
                box->adjustSize();
                take(box, QStringLiteral("login-refused-payment"), screen);
                // The box over the tab, as the cashier sees it.
                QPixmap shot = paying->grab();
                {
                    // The inner block ends the painter before the pixmap is saved; a pixmap should
                    // not be used elsewhere while a painter is active on it.
                    QPainter painter(&shot);
                    const QPixmap boxShot = box->grab();
                    // Centres the box on the tab: a 400x200 box on a 1024x712 tab is drawn at 312,
                    // 256.
                    painter.drawPixmap((shot.width() - boxShot.width()) / 2, (shot.height() - boxShot.height()) / 2,
                                       boxShot);
                }
                if (!m_folder.isEmpty())
                    shot.save(QStringLiteral("%1/login-refused-payment-over-tab-%2x%3.png")
                                  .arg(m_folder)
                                  .arg(screen.width())
                                  .arg(screen.height()));
                qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
            });
            CashierTabFixture::pressF2(paying);
            QCOMPARE(responder.shown().size(), 1);
            QCOMPARE(responder.last().title, QStringLiteral("Login Kedaluwarsa"));
        }
        m_fx->server().clearScripts();
        m_fx->closeTab();

        showDialog(new UI::Widgets::PaymentDialog(930000, storeMethods()), QStringLiteral("payment"), screen);
        showDialog(new UI::Widgets::MultiPaymentDialog(930000, storeMethods()), QStringLiteral("split-payment"), screen);
        showDialog(new UI::Widgets::CustomerDialog(nullptr), QStringLiteral("member-search"), screen);
        showDialog(new UI::Dialogs::VoucherInputDialog, QStringLiteral("voucher"), screen);
        showDialog(new UI::Dialogs::ConfigDialog, QStringLiteral("backend-configuration"), screen);
        auto *count = new UI::Dialogs::CashCountDialog;
        // Filled in before showDialog(), which deletes the dialog when it returns.
        count->denominationField(0)->setValue(9);
        count->denominationField(2)->setValue(1);
        count->denominationField(3)->setValue(1);
        showDialog(count, QStringLiteral("cash-count"), screen);
        // The close with six non-cash methods: both cards whole, the rest scrolls.
        Models::Session shift(101, 1, 1, QDateTime(QDate(2026, 12, 17), QTime(7, 0)), 500000);
        shift.machineName = QStringLiteral("Kasir 1");
        shift.userName = QStringLiteral("Ayu Kartika");
        shift.paymentSummaries = {{1, QStringLiteral("Tunai"), QStringLiteral("cash"), 815000, 12}};
        const QStringList banks{"BCA Debit", "QRIS", "QRIS BCA", "BNI Debit", "Mandiri Debit", "BRI Debit"};
        // Ids run from 2 to 7, since cash has 1. The amounts differ so that rows can be told
        // apart: 70600 for the first, 84600 for the second, up to 140600 for the sixth.
        for (int i = 0; i < banks.size(); ++i)
            shift.paymentSummaries.append({i + 2, banks.at(i), QStringLiteral("bank"), 70600.0 + 14000.0 * i, 1});
        auto *close = new UI::Dialogs::SessionCloseDialog(shift);
        showDialog(close, QStringLiteral("session-close-six-methods"), screen);

        // Lives on the stack and has no parent, so it is destroyed when screens() returns, also
        // after a failed check.
        UI::Widgets::SettingsWidget settings;
        settings.resize(tabSize);
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        auto *tabs = settings.findChild<QTabWidget *>();
        // A page is laid out once it becomes current, so each is selected and given 20 ms before
        // the picture. File names count from 1: the first page is settings-1.
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QTest::qWait(20);
            take(&settings, QStringLiteral("settings-%1").arg(i + 1), screen);
        }
    }
};

// Creates the QApplication the widgets need and runs the slots. The moc file is included below
// because the class with Q_OBJECT is declared in this source file, not in a header.
QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
