// A sale locked in one transaction tab (stored, its reply lost) seen from the
// other tabs of the main window: a new tab (Ctrl+T) and a payment (F2) on any
// other tab first name the locked sale and go on only with a supervisor's
// approval, so the same goods are not stored twice behind the cashier's back.
// Driven by keys in the real window, against the development middleware.
#include "config/configmanager.h"
#include "config/settings.h"
#include "support/approvalrecorder.h"
#include "support/cashiertabfixture.h"
#include "support/logcapture.h"
#include "support/mainwindowfixture.h"
#include "support/mainwindowpages.h"
#include "support/modalresponder.h"
#include "support/programlook.h"
#include "support/salefaults.h"
#include "support/testenvironment.h"
#include "support/textfit.h"
#include "ui/common/tabwidget.h"
#include "ui/dialogs/managerapprovaldialog.h"
#include "ui/widgets/cashier/cashierwidget.h"
#include "ui/widgets/cashier/itementryfields.h"
#include "ui/widgets/cashier/itemtable.h"
#include "ui/windows/mainwindow.h"

#include <QtTest>

#include <QDir>
#include <QJsonArray>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <memory>

using Tillora::Test::ApprovalRecorder;
using Tillora::Test::FakeCashierDialogs;
using Tillora::Test::LogCapture;
using Tillora::Test::codeField;
using Tillora::Test::ModalResponder;
using Tillora::Test::PaymentScripts;
using Tillora::UI::Widgets::CashierWidget;
using Tillora::UI::Widgets::TabWidget;
using Tillora::UI::Windows::MainWindow;

namespace {

const QString kAirMineral = QStringLiteral("8991074100494");
const QString kReason = QStringLiteral("Continue while another sale is locked");

CashierWidget *tabAt(TabWidget *group, int index)
{
    return qobject_cast<CashierWidget *>(group->widget(index));
}

} // namespace

class TestLockedSaleTabs : public QObject, private Tillora::Test::MainWindowFixture
{
    Q_OBJECT

    std::shared_ptr<FakeCashierDialogs> m_dialogs;

    // With TILLORA_SCREENSHOT_DIR set, the window as X shows it (run under Xvfb to look at it).
    void saveScreen(const QString &name)
    {
        const QString folder = qEnvironmentVariable("TILLORA_SCREENSHOT_DIR");
        if (folder.isEmpty() || !m_window)
            return;
        QDir().mkpath(folder);
        m_window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    // Saves the modal as shown, then presses its button.
    static std::function<void(QWidget *)> saveAndPress(const QString &name, const QString &button)
    {
        return [name, button](QWidget *modal) {
            if (const QString folder = qEnvironmentVariable("TILLORA_SCREENSHOT_DIR"); !folder.isEmpty()) {
                QDir().mkpath(folder);
                modal->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
            }
            if (QAbstractButton *b = ModalResponder::findButton(modal, button))
                b->click();
        };
    }

    TabWidget *startCashierScreen()
    {
        if (!logInAsCashier())
            return nullptr;
        // The smaller of the two common till screens.
        m_window->showNormal();
        m_window->setGeometry(QRect(QPoint(0, 0), QSize(1024, 768)));
        if (!QTest::qWaitFor([this] { return m_window->size() == QSize(1024, 768); }, 3000))
            return nullptr;
        TabWidget *group = Tillora::Test::cashierGroup(*m_window);
        if (!group || !tabAt(group, 0))
            return nullptr;
        tabAt(group, 0)->setDialogs(m_dialogs);
        codeField(group)->setFocus();
        return group;
    }

    // The window active and the current tab's CODE field focused, as after a box was answered.
    bool backAtTheTill(TabWidget *group)
    {
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window.get()))
            return false;
        codeField(group)->setFocus();
        return QTest::qWaitFor([group] { return codeField(group)->hasFocus(); }, 1000);
    }

    // Ctrl+T as the cashier presses it; true when a second tab came of it.
    bool pressCtrlT(TabWidget *group)
    {
        if (!backAtTheTill(group))
            return false;
        QTest::keyClick(codeField(group), Qt::Key_T, Qt::ControlModifier);
        const bool opened = QTest::qWaitFor([group] { return group->count() == 2 && tabAt(group, 1); }, 1000);
        if (codeField(group))
            codeField(group)->setFocus();
        return opened;
    }

    static void scan(TabWidget *group, const QString &code)
    {
        QLineEdit *field = codeField(group);
        field->setText(code);
        QTest::keyClick(field, Qt::Key_Return);
        tabAt(group, group->currentIndex())->flushPendingTransaction();
    }

    // Sales the middleware stored that hold the item.
    int storedSalesOf(const QString &barcode)
    {
        int count = 0;
        for (const QJsonValue &sale : m_server->store().value(QStringLiteral("solds")).toArray()) {
            for (const QJsonValue &line : sale.toObject().value(QStringLiteral("items")).toArray()) {
                if (line.toObject().value(QStringLiteral("barcode")).toString() == barcode) {
                    ++count;
                    break;
                }
            }
        }
        return count;
    }

    // The first tab sells the water and its sale is locked: by default stored with its reply cut
    // (outcome unknown); "409": refused as another sale's number.
    CashierWidget *lockFirstTab(TabWidget *group, const QString &fault = QStringLiteral("cut"))
    {
        group->setCurrentIndex(0);
        codeField(group)->setFocus();
        CashierWidget *tab = tabAt(group, 0);
        scan(group, kAirMineral);
        m_server->script(QStringLiteral("POST"), QStringLiteral("/api/v1/solds"),
                         fault == QLatin1String("409") ? numberTaken() : *Tillora::Test::saleFaultReply(fault));
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(codeField(group), Qt::Key_F2);
        responder.waitForShown(1);
        m_server->clearScripts();
        return tab->isCartLocked() ? tab : nullptr;
    }

    static Tillora::DevMiddleware::ScriptedReply numberTaken()
    {
        Tillora::DevMiddleware::ScriptedReply reply;
        reply.status = 409;
        reply.body = R"({"detail":"Receipt number already used by another sale"})";
        return reply;
    }

private slots:
    void initTestCase()
    {
        setUpOnce();
    }

    void init()
    {
        QVERIFY(startMiddlewareEnglish());
        Tillora::Config::ConfigManager::instance()->settings()->setValue(QStringLiteral("settings/edc_enabled"), false);
        startApplication();
        m_dialogs = std::make_shared<FakeCashierDialogs>();
        m_dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 50000);
        CashierWidget::setDefaultDialogs(m_dialogs); // the tabs Ctrl+T opens
    }

    void cleanup()
    {
        CashierWidget::setDefaultDialogs({});
        tearDown();
    }

    // The same water rung up again on a second tab while the first tab's sale is locked: opened
    // by Ctrl+T after the lock, or already open before it. The box names the locked sale; "Kembali"
    // and a refused approval leave nothing paid; only an approval lets the second sale go. Then
    // F2 on the first tab settles its own sale once.
    void secondTabWaitsForTheSupervisor_data()
    {
        QTest::addColumn<bool>("openBeforeLock");
        QTest::addColumn<QString>("answer"); // "Kembali", "refused" or "approved"
        QTest::newRow("Ctrl+T, back") << false << "Kembali";
        QTest::newRow("Ctrl+T, supervisor refuses") << false << "refused";
        QTest::newRow("Ctrl+T, supervisor approves") << false << "approved";
        QTest::newRow("tab already open, F2, back") << true << "Kembali";
        QTest::newRow("tab already open, F2, supervisor refuses") << true << "refused";
        QTest::newRow("tab already open, F2, supervisor approves") << true << "approved";
    }
    void secondTabWaitsForTheSupervisor()
    {
        QFETCH(bool, openBeforeLock);
        QFETCH(QString, answer);
        TabWidget *group = startCashierScreen();
        QVERIFY(group);
        if (openBeforeLock)
            QVERIFY(pressCtrlT(group)); // nothing is locked yet: no question
        CashierWidget *locked = lockFirstTab(group);
        QVERIFY(locked);
        const QString number = locked->posReference();
        const QString total =
            Tillora::UI::Widgets::Cashier::ItemTable::formatCurrency(locked->cartService()->calculateTotal());
        QCOMPARE(storedSalesOf(kAirMineral), 1);

        ApprovalRecorder approvals;
        approvals.approve = answer == QLatin1String("approved");
        const QString press = answer == QLatin1String("Kembali") ? answer : QStringLiteral("Minta Supervisor");
        LogCapture log;
        const auto expectTheBox = [&](const ModalResponder &responder) {
            QVERIFY(!responder.shown().isEmpty());
            const Tillora::Test::ShownModal box = responder.shown().first();
            QCOMPARE(box.title, QStringLiteral("Transaksi Lain Terkunci"));
            QVERIFY2(box.text.contains(QStringLiteral("Transaksi 1")) && box.text.contains(number)
                         && box.text.contains(total) && box.text.contains(QStringLiteral("supervisor")),
                     qPrintable(box.text));
        };

        saveScreen(QStringLiteral("locked-%1").arg(QTest::currentDataTag()));
        if (!openBeforeLock) {
            ModalResponder responder;
            responder.run(saveAndPress(QStringLiteral("box-new-tab"), press));
            const bool opened = pressCtrlT(group);
            expectTheBox(responder);
            QCOMPARE(opened, answer == QLatin1String("approved"));
            QCOMPARE(approvals.reasons, press == answer ? QStringList() : QStringList{kReason});
            if (!opened) {
                QCOMPARE(group->count(), 1);
                QCOMPARE(group->counter(), 2); // the title number is not used up
                QVERIFY(m_warnings.isEmpty());
            }
        } else {
            QVERIFY(backAtTheTill(group));
            QTest::keyClick(codeField(group), Qt::Key_F8);
            QCOMPARE(group->currentIndex(), 1);
        }

        if (group->count() == 2) {
            // The same goods on the second tab, and F2 there.
            group->setCurrentIndex(1);
            QVERIFY(backAtTheTill(group));
            scan(group, kAirMineral);
            CashierWidget *second = tabAt(group, 1);
            QVERIFY(!second->posReference().isEmpty());
            const int paymentsBefore = m_dialogs->payments;
            ModalResponder responder;
            responder.run(saveAndPress(QStringLiteral("box-payment"), press));
            if (answer == QLatin1String("approved"))
                responder.pressStandard(QMessageBox::Ok); // the sale's success box
            QTest::keyClick(codeField(group), Qt::Key_F2);
            expectTheBox(responder);
            const bool paid = answer == QLatin1String("approved");
            QCOMPARE(m_dialogs->payments - paymentsBefore, paid ? 1 : 0);
            if (paid) {
                QCOMPARE(responder.last().title, QStringLiteral("Success"));
                QVERIFY(log.contains(QStringLiteral("approved by Manajer Uji while sale %1").arg(number)));
            } else {
                QCOMPARE(second->itemTable()->rowCount(), 1); // the cart waits as it was
                QVERIFY(log.contains(QStringLiteral("sale %1 of Transaksi 1").arg(number)));
            }
        }
        QCOMPARE(storedSalesOf(kAirMineral), answer == QLatin1String("approved") ? 2 : 1);

        // The locked tab settles its own sale: resent, stored once, nothing asked.
        group->setCurrentIndex(0);
        QVERIFY(backAtTheTill(group));
        const QStringList reasonsBefore = approvals.reasons;
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(codeField(group), Qt::Key_F2);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QVERIFY(!locked->isCartLocked());
        saveScreen(QStringLiteral("settled-%1").arg(QTest::currentDataTag()));
        QCOMPARE(approvals.reasons, reasonsBefore);
        QCOMPARE(Tillora::Test::storedSales(*m_server, number), 1);
        QCOMPARE(storedSalesOf(kAirMineral), answer == QLatin1String("approved") ? 2 : 1);
    }

    // On a 1024x768 screen, with one transaction tab and with two (their tab bar takes room), the
    // lock's word in the focused CODE field and the strip shown while the sale goes out again are
    // whole, measured in the program's fonts against the widgets' own widths.
    void lockTextsWholeAt1024_data()
    {
        QTest::addColumn<bool>("twoTabs");
        QTest::addColumn<QString>("fault");
        QTest::newRow("one tab, outcome unknown") << false << "cut";
        QTest::newRow("two tabs, outcome unknown") << true << "cut";
        QTest::newRow("one tab, number holds another sale") << false << "409";
        QTest::newRow("two tabs, number holds another sale") << true << "409";
    }
    void lockTextsWholeAt1024()
    {
        QFETCH(bool, twoTabs);
        QFETCH(QString, fault);
        const Tillora::Test::ProgramLook look(QStringLiteral("id"));
        QVERIFY(look.isComplete());
        TabWidget *group = startCashierScreen();
        QVERIFY(group);
        QCOMPARE(m_window->size(), QSize(1024, 768));
        if (twoTabs)
            QVERIFY(pressCtrlT(group));
        CashierWidget *locked = lockFirstTab(group, fault);
        QVERIFY(locked);
        QLineEdit *code = locked->itemEntryFields()->codeEdit();
        code->clear();
        code->setFocus();
        QTRY_VERIFY(code->hasFocus());
        QVERIFY(!code->placeholderText().isEmpty());
        const QString placeholderCut = Tillora::Test::cutText(code);
        QVERIFY2(placeholderCut.isEmpty(), qPrintable(placeholderCut));
        saveScreen(QStringLiteral("lock-%1-%2tab").arg(fault).arg(twoTabs ? 2 : 1));

        // F2 sends it again; the answer takes a moment, and the strip says the sale is on its way.
        Tillora::DevMiddleware::ScriptedReply slow = fault == QLatin1String("409") ? numberTaken()
                                                                                  : Tillora::DevMiddleware::ScriptedReply();
        slow.runRoute = fault != QLatin1String("409");
        slow.delayMs = 700;
        m_server->script(QStringLiteral("POST"), QStringLiteral("/api/v1/solds"), slow);
        QWidget *strip = locked->bottomPanel()->busySign();
        auto *stripText = strip->findChild<QLabel *>(QStringLiteral("busyText"));
        QVERIFY(stripText);
        QStringList seen;
        QTimer probe;
        probe.setInterval(20);
        connect(&probe, &QTimer::timeout, this, [&] {
            if (strip->isVisible() && !stripText->text().isEmpty()) {
                if (seen.isEmpty())
                    saveScreen(QStringLiteral("sending-%1-%2tab").arg(fault).arg(twoTabs ? 2 : 1));
                seen.append(Tillora::Test::cutText(stripText));
            }
        });
        probe.start();
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(code, Qt::Key_F2);
        QVERIFY(responder.waitForShown(1));
        probe.stop();
        QVERIFY(!seen.isEmpty());
        for (const QString &cut : std::as_const(seen))
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }

    // New tabs and payments ask nothing without a locked sale, nor beside a lock whose number holds
    // another sale: F2 there can never record it, so ringing the goods up again is the way out.
    void nothingAskedWithoutARecordableLock_data()
    {
        QTest::addColumn<QString>("firstTab"); // "" open, "409" locked on another sale's number
        QTest::newRow("no locked sale") << "";
        QTest::newRow("first tab's number holds another sale") << "409";
    }
    void nothingAskedWithoutARecordableLock()
    {
        QFETCH(QString, firstTab);
        TabWidget *group = startCashierScreen();
        QVERIFY(group);
        if (!firstTab.isEmpty())
            QVERIFY(lockFirstTab(group, firstTab));
        ApprovalRecorder approvals;
        QVERIFY(pressCtrlT(group));
        scan(group, kAirMineral);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(codeField(group), Qt::Key_F2);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QVERIFY(approvals.reasons.isEmpty());
        QCOMPARE(storedSalesOf(kAirMineral), 1);
    }
};

QTEST_MAIN(TestLockedSaleTabs)
#include "tst_lockedsaletabs.moc"
