// Every dialog of the till fits a 1024x768 screen: the size it opens with,
// and the least its layout needs, leave room for the window's title bar, so
// no button or field is off the bottom of the screen or squashed.
#include "config/configmanager.h"
#include "config/settings.h"
#include "core/application.h"
#include "models/customer.h"
#include "models/session.h"
#include "services/terminal/edcprofile.h"
#include "services/terminal/edcservice.h"
#include "support/programlook.h"
#include "support/testenvironment.h"
#include "support/textfit.h"
#include "ui/dialogs/cashcountdialog.h"
#include "ui/dialogs/cashmovementdialog.h"
#include "ui/dialogs/configdialog.h"
#include "ui/dialogs/customerdialog.h"
#include "ui/dialogs/logindialog.h"
#include "ui/dialogs/loyaltyrewardsdialog.h"
#include "ui/dialogs/managerapprovaldialog.h"
#include "ui/dialogs/memberredeemdialog.h"
#include "ui/dialogs/multipaymentdialog.h"
#include "ui/dialogs/paymentdialog.h"
#include "ui/dialogs/productsearchdialog.h"
#include "ui/dialogs/sessionclosedialog.h"
#include "ui/dialogs/voucherinputdialog.h"
#include "ui/common/stylemanager.h"
#include "ui/widgets/cashier/shortcuthelpdialog.h"
#include "ui/widgets/configwidget.h"
#include "ui/widgets/edcprofiledialog.h"
#include "ui/widgets/settingswidget.h"

#include <QAbstractSpinBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QLayout>
#include <QLineEdit>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Factory = std::function<QDialog *()>;

// A window manager's title bar and frame on a 768 px high screen.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kWindowFrame = 40;

QVariantMap method(int id, const QString &name, const QString &type, bool cashCount = false)
{
    return QVariantMap{{"id", id}, {"name", name}, {"type", type}, {"is_cash_count", cashCount}};
}

QVariantList storeMethods()
{
    return {method(1, "Cash", "cash", true), method(2, "BCA Debit", "bank"), method(3, "QRIS BCA", "bank"),
            method(4, "BNI Debit", "bank")};
}

// The page the main window gives the settings screen on a screen 768 px
// high (below its menu bar, above its status bar) of the given width.
QSize settingsPage(int screenWidth) { return QSize(screenWidth - 2, 721); }

// A terminal of each kind the card-terminal tab draws differently: a wired
// one, one whose bank is found on connecting (with the paper check) and one
// on the network.
QList<Tillora::Services::Cashier::EdcProfile> tillTerminals()
{
    using Tillora::Services::Cashier::EdcProfile;
    EdcProfile wired;
    wired.id = QStringLiteral("11111111-2222-4222-8222-222222222222");
    wired.name = QStringLiteral("Kasir 1 BCA");
    wired.bank = QStringLiteral("BCA");
    wired.connection = QStringLiteral("serial");
    wired.port = QStringLiteral("ttyUSB0");
    EdcProfile detected = wired;
    detected.id = QStringLiteral("11111111-3333-4222-8222-222222222222");
    detected.name = QStringLiteral("Kasir 1 Mandiri");
    detected.bank = QStringLiteral("AUTO");
    detected.port = QStringLiteral("ttyACM0");
    EdcProfile network = wired;
    network.id = QStringLiteral("11111111-4444-4222-8222-222222222222");
    network.name = QStringLiteral("Kasir 1 BNI");
    network.bank = QStringLiteral("BNI");
    network.connection = QStringLiteral("tcp");
    network.port.clear();
    network.tcp_host = QStringLiteral("192.168.10.21");
    network.tcp_port = 9100;
    return {wired, detected, network};
}

// What on the shown page is squashed or cut: buttons below the size their
// caption and icon ask for (as far as the button may grow), labels that do
// not show their whole text, and either reaching past the screen's right edge.
QStringList squashed(QWidget *screen, QWidget *page)
{
    QStringList found;
    const auto pastTheEdge = [screen](QWidget *w) {
        return w->mapTo(screen, QPoint(w->width(), 0)).x() > screen->width();
    };
    for (QPushButton *button : page->findChildren<QPushButton *>()) {
        if (!button->isVisible())
            continue;
        const QSize wanted = button->sizeHint().boundedTo(button->maximumSize());
        if (button->width() < wanted.width() || button->height() < wanted.height())
            found << QStringLiteral("button \"%1\" is %2x%3, needs %4x%5")
                         .arg(button->text())
                         .arg(button->width())
                         .arg(button->height())
                         .arg(wanted.width())
                         .arg(wanted.height());
        if (pastTheEdge(button))
            found << QStringLiteral("button \"%1\" reaches past the screen").arg(button->text());
    }
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty() || Qt::mightBeRichText(label->text()))
            continue;
        const QString cut = Tillora::Test::cutText(label);
        if (!cut.isEmpty())
            found << QStringLiteral("label ") + cut;
        if (label->height() < label->minimumSizeHint().height())
            found << QStringLiteral("label \"%1\" is %2 px high, needs %3")
                         .arg(label->text())
                         .arg(label->height())
                         .arg(label->minimumSizeHint().height());
        if (pastTheEdge(label))
            found << QStringLiteral("label \"%1\" reaches past the screen").arg(label->text());
    }
    return found;
}

} // namespace

Q_DECLARE_METATYPE(Factory)

class TestDialogSizes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
        // The program's own style: fonts and paddings come from it.
        qApp->setStyleSheet(Tillora::UI::StyleManager::getApplicationStyleSheet());
    }

    void fitsTheSmallestScreen_data()
    {
        using namespace Tillora::UI;
        QTest::addColumn<Factory>("make");
        QTest::addColumn<QString>("language");
        for (const QString &language : {QStringLiteral("id"), QStringLiteral("en")}) {
            const auto row = [&language](const char *name) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name), language)));
            };
            *row("payment") << Factory([] { return new Widgets::PaymentDialog(930000, storeMethods()); }) << language;
            *row("split payment") << Factory([] { return new Widgets::MultiPaymentDialog(930000, storeMethods()); })
                                  << language;
            *row("member search") << Factory([] { return new Widgets::CustomerDialog(nullptr); }) << language;
            *row("product search") << Factory([] { return new Widgets::ProductSearchDialog(nullptr); }) << language;
            *row("voucher") << Factory([] { return new Dialogs::VoucherInputDialog; }) << language;
            *row("backend configuration") << Factory([] { return new Dialogs::ConfigDialog; }) << language;
            *row("backend configuration with an unreachable server") << Factory([] {
                auto *dialog = new Dialogs::ConfigDialog;
                dialog->configWidget()->setError(
                    Dialogs::ConfigDialog::testResultFor(0).second);
                return dialog;
            }) << language;
            *row("cash count") << Factory([] { return new Dialogs::CashCountDialog; }) << language;
            *row("session close") << Factory([] {
                Tillora::Models::Session session(12, 3, 1, QDateTime(QDate(2026, 12, 17), QTime(8, 0)), 500000);
                session.machineName = QStringLiteral("KASIR-01");
                session.userName = QStringLiteral("Budi Santoso");
                return new Dialogs::SessionCloseDialog(session);
            }) << language;
            *row("cash movement") << Factory([] { return new Dialogs::CashMovementDialog(12, QStringLiteral("out")); })
                                  << language;
            *row("login") << Factory([] { return new Dialogs::LoginDialog; }) << language;
            *row("manager approval") << Factory([] { return new Dialogs::ManagerApprovalDialog(QStringLiteral("Void item")); })
                                     << language;
            *row("loyalty rewards") << Factory([] { return new Dialogs::LoyaltyRewardsDialog(7, 930000); }) << language;
            *row("member redeem") << Factory([] {
                Tillora::Models::Customer member;
                member.name = QStringLiteral("Siti Rahayu");
                return new Dialogs::MemberRedeemDialog(nullptr, nullptr, member);
            }) << language;
            *row("terminal profile") << Factory([] { return new Widgets::EdcProfileDialog(Tillora::Services::Cashier::EdcProfile()); })
                                     << language;
            *row("keyboard help") << Factory([] { return new Widgets::Cashier::ShortcutHelpDialog; }) << language;
        }
    }
    void fitsTheSmallestScreen()
    {
        QFETCH(Factory, make);
        QFETCH(QString, language);
        QTranslator translator;
        if (language == QLatin1String("id")) {
            QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
            QCoreApplication::installTranslator(&translator);
        }
        std::unique_ptr<QDialog> dialog(make());
        QCoreApplication::removeTranslator(&translator);
        dialog->setModal(false);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QSize room(kScreenWidth, kScreenHeight - kWindowFrame);
        const QSize opened = dialog->size();
        QVERIFY2(opened.width() <= room.width() && opened.height() <= room.height(),
                 qPrintable(QStringLiteral("opens at %1x%2").arg(opened.width()).arg(opened.height())));
        // What the layout needs at least: more than that and the fields are squashed.
        const QSize needed = dialog->layout() ? dialog->layout()->minimumSize() : dialog->minimumSizeHint();
        QVERIFY2(needed.width() <= opened.width() && needed.height() <= opened.height(),
                 qPrintable(QStringLiteral("needs %1x%2, opens at %3x%4")
                                .arg(needed.width()).arg(needed.height()).arg(opened.width()).arg(opened.height())));
        QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
                 qPrintable(QStringLiteral("needs %1x%2").arg(needed.width()).arg(needed.height())));
        // Column titles are whole (an empty result list included).
        for (QTableView *table : dialog->findChildren<QTableView *>()) {
            QHeaderView *header = table->horizontalHeader();
            if (!table->isVisible() || !header->isVisible())
                continue;
            for (int i = 0; i < header->count(); ++i) {
                if (!header->isSectionHidden(i))
                    QVERIFY2(header->sectionSize(i) >= header->sectionSizeHint(i),
                             qPrintable(QStringLiteral("column \"%1\": %2 of %3 px")
                                            .arg(table->model()->headerData(i, Qt::Horizontal).toString())
                                            .arg(header->sectionSize(i))
                                            .arg(header->sectionSizeHint(i))));
            }
        }
        // No line edit is squashed below the height it asks for.
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
            if (edit->isVisible() && edit->parentWidget() && !qobject_cast<QAbstractSpinBox *>(edit->parentWidget())
                && !edit->parentWidget()->inherits("QComboBox"))
                QVERIFY2(edit->height() >= edit->minimumSizeHint().height(),
                         qPrintable(QStringLiteral("%1 is %2 px high").arg(edit->objectName()).arg(edit->height())));
        }
    }

    // The settings screen is a page of the main window, not a dialog: on each
    // of its tabs every button and label is whole on the smallest screen (and
    // the common wide one), with the program's fonts (its style sheet and
    // icon font) loaded. With TILLORA_SCREENSHOTS set each tab is saved there
    // as a PNG (run under Xvfb to see it drawn by the X server's fonts).
    void settingsTabsFitTheScreen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("screenWidth");
        for (const int width : {kScreenWidth, 1366}) {
            for (const QString &language : {QStringLiteral("id"), QStringLiteral("en")})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 px").arg(language).arg(width))) << language << width;
        }
    }
    void settingsTabsFitTheScreen()
    {
        QFETCH(QString, language);
        QFETCH(int, screenWidth);
        using Tillora::Core::Application;
        Tillora::Test::storeTerminals(tillTerminals());
        // The catalogue comes from the program's look below, not from the start-up.
        auto *store = Tillora::Config::ConfigManager::instance()->settings();
        store->setValue(QStringLiteral("settings/language"), QStringLiteral("en"));
        store->sync();
        Application::instance()->initialize();
        const auto shutdown = qScopeGuard([] {
            Application::shutdown();
            Tillora::Test::resetSettings();
        });
        Application::instance()->edcService()->setPortLister([] { return QStringList(); });
        const Tillora::Test::ProgramLook look(language);
        QVERIFY(look.isComplete());

        const QSize pageSize = settingsPage(screenWidth);
        Tillora::UI::Widgets::SettingsWidget screen;
        screen.resize(pageSize);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(screen.size(), pageSize);
        auto *tabs = screen.findChild<QTabWidget *>();
        // Nothing makes the screen wider than the page: no part of a tab is off to the right.
        auto *scroll = screen.findChild<QScrollArea *>();
        QVERIFY2(tabs->minimumSizeHint().width() <= scroll->viewport()->width(),
                 qPrintable(QStringLiteral("tabs need %1 px, have %2")
                                .arg(tabs->minimumSizeHint().width())
                                .arg(scroll->viewport()->width())));
        const QString folder = qEnvironmentVariable("TILLORA_SCREENSHOTS");
        QStringList found;
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QWidget *page = tabs->currentWidget();
            // The terminal table measures its cells once it shows.
            QTest::qWaitFor([&] { return squashed(&screen, page).isEmpty(); }, 2000);
            for (const QString &what : squashed(&screen, page))
                found << QStringLiteral("%1: %2").arg(tabs->tabText(i), what);
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                const QString file = QStringLiteral("%1/settings-tab%2-%3-%4x768.png")
                                         .arg(folder).arg(i + 1).arg(language).arg(screenWidth);
                QVERIFY2(screen.grab().save(file), qPrintable(file));
            }
        }
        for (const QString &what : std::as_const(found))
            qWarning("%s", qPrintable(what));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 squashed or cut (above)").arg(found.size())));
    }
};

QTEST_MAIN(TestDialogSizes)
#include "tst_dialogsizes.moc"
