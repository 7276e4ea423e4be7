// Every dialog of the till fits a 1024x768 screen: the size it opens with,
// and the least its layout needs, leave room for the window's title bar, so
// no button or field is off the bottom of the screen or squashed.
#include "models/customer.h"
#include "models/session.h"
#include "services/terminal/edcprofile.h"
#include "support/testenvironment.h"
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

#include <QAbstractSpinBox>
#include <QDialog>
#include <QHeaderView>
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
};

QTEST_MAIN(TestDialogSizes)
#include "tst_dialogsizes.moc"
