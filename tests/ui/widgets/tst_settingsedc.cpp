// The settings screen's card-terminal page: the switch stored at once, the
// profile rows and their live status, add, edit and delete through the
// profile editor, and the one-off operations (test, settlement, paper check,
// settle all) against the terminal service and simulated terminals.
#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "core/application.h"
#include "devmiddleware/devmiddleware.h"
#include "services/terminal/edcservice.h"
#include "services/session/sessionmanager.h"
#include "ui/common/stylemanager.h"
#include "support/closedport.h"
#include "support/modalresponder.h"
#include "support/namedchild.h"
#include "support/testenvironment.h"
#include "terminal-sim/simulator.h"
#include "ui/widgets/settingswidget.h"

#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>

using Tillora::Core::Application;
using Tillora::DevMiddleware::Server;
using Tillora::Services::Cashier::EdcProfile;
using Tillora::Services::Cashier::EdcService;
using Tillora::Test::ModalResponder;
using Tillora::UI::Widgets::SettingsWidget;
using TerminalSim::RequestScript;
using TerminalSim::Simulator;

namespace {

// Pads the number on the left with the digit 2 to eight places: 1 gives "22222221-2222-...".
// Numbers have to stay single digits, because 21 would give the same id as 1.
QString idOf(int n) { return QStringLiteral("%1-2222-4222-8222-222222222222").arg(n, 8, 10, QLatin1Char('2')); }

// The number sets both the id and the port, so profile 3 sits on ttyUSB3. Fields not set here keep
// the defaults of EdcProfile.
EdcProfile serialProfile(int n, const QString &name, const QString &bank)
{
    EdcProfile p;
    p.id = idOf(n);
    p.name = name;
    p.bank = bank;
    p.connection = QStringLiteral("serial");
    p.port = QStringLiteral("ttyUSB%1").arg(n);
    return p;
}

// Starts from the serial profile, so the same number gives the same id for both kinds. The serial
// port is cleared, and the TCP port is either a running simulator's or a closed one where
// connecting has to fail.
EdcProfile tcpProfile(int n, const QString &name, const QString &bank, quint16 port)
{
    EdcProfile p = serialProfile(n, name, bank);
    p.connection = QStringLiteral("tcp");
    p.port.clear();
    p.tcp_host = QStringLiteral("127.0.0.1");
    p.tcp_port = port;
    return p;
}

// Keeps the list order, so comparing the result also checks where a profile was added or edited.
QStringList names(const QList<EdcProfile> &profiles)
{
    QStringList out;
    for (const EdcProfile &p : profiles)
        out << p.name;
    return out;
}

} // namespace

// A test stores profiles, lets open() start the application with its terminal service and build
// the screen, then works the screen's buttons or emits the service's signals itself. Message boxes
// and editors are answered by a ModalResponder, which has to be told its answers before the click.
// Where a real answer matters, the profile points to a simulated terminal on a loopback port, and
// the requests it received are counted.
class TestSettingsEdc : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    // Kept in the order they were started, which the tests rely on when they use back() or an
    // index. They have to outlive the service's links to them.
    std::vector<std::unique_ptr<Simulator>> m_sims;

    // Looked up on each call because cleanup() shuts the application down after each test. A
    // pointer kept from an earlier test would be stale.
    static EdcService *service() { return Application::instance()->edcService(); }

    // The application's terminal service over these stored profiles, and the screen.
    std::unique_ptr<SettingsWidget> open(const QList<EdcProfile> &profiles)
    {
        // The order matters: the profiles are stored before the application starts, so its service
        // finds them, and the screen comes last because it fills its rows from that service.
        Tillora::Test::storeTerminals(profiles);
        Application::instance()->initialize();
        EdcService *edc = service();
        // Reports no serial ports, so the result does not depend on what is plugged into the
        // machine running the test.
        edc->setPortLister([] { return QStringList(); });
        // Tests that delay a terminal's answer, by 800 or 1500, run under these limits, so the two
        // have to be changed together.
        edc->setTimeouts(1000, 3000);
        return std::make_unique<SettingsWidget>();
    }

    // Gives the port, or 0 when the simulator could not start, which callers check before using
    // it. The simulator stays in m_sims either way, so back() is the one just created.
    quint16 startSim(Simulator::Bank bank)
    {
        m_sims.push_back(std::make_unique<Simulator>(bank));
        return m_sims.back()->start(Simulator::Link::Tcp) ? m_sims.back()->tcpPort() : 0;
    }

    static QTableWidget *table(SettingsWidget &screen) { return Tillora::Test::namedChild<QTableWidget>(screen, "edcTable"); }
    // The label is found through the profile id in its object name. After the rows are rebuilt
    // this gives the new label, so the tests look it up again instead of keeping it.
    static QLabel *status(SettingsWidget &screen, const QString &id)
    {
        return screen.findChild<QLabel *>(QStringLiteral("edcStatus_") + id);
    }
    static QPushButton *rowButton(SettingsWidget &screen, const char *prefix, const QString &id)
    {
        return screen.findChild<QPushButton *>(QLatin1String(prefix) + id);
    }

    // Runs the service's echo test and waits for its approval: the profile is Connected then.
    static bool connectByTest(const QString &id)
    {
        // Watching starts before the request, so an answer that arrives within the call is not
        // missed.
        QSignalSpy done(service(), &EdcService::paymentCompleted);
        service()->testEdcProfile(id);
        // Covers an answer already there and one still to come. Only completions are watched, so a
        // declined or failed test ends as false after the ten seconds.
        return done.count() == 1 || done.wait(10000);
    }

private slots:
    void initTestCase() { Tillora::Test::useApplicationIdentity(); }

    void init()
    {
        Tillora::Test::resetSettings();
        // Application::initialize loads the stored language: the texts below are the English ones.
        auto *store = Tillora::Config::ConfigManager::instance()->settings();
        store->setValue(QStringLiteral("settings/language"), QStringLiteral("en"));
        // Written out before the application starts, as the language is read during its start.
        store->sync();
        m_server = std::make_unique<Server>();
        // The middleware has to be running before the login, which is made against it.
        QVERIFY(Tillora::Test::startMiddleware(*m_server));
        Tillora::Test::logInAs(*m_server, 1);
    }

    void cleanup()
    {
        // The session is cleared while the application still exists, then the application, the
        // terminals and the server go in that order.
        Tillora::Services::Session::SessionManager::instance()->clearSession();
        // The service first: it closes its links before the terminals go.
        Application::shutdown();
        m_sims.clear();
        m_server.reset();
        Tillora::Test::resetSettings();
    }

    // --- Rows ------------------------------------------------------------

    void rowContents_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("tcp: host and port number") << "tcp" << "10.0.0.7" << "9100";
        QTest::newRow("wireless: url and edc id") << "wireless" << "wss://edc.example/ws" << "EDC-77";
        QTest::newRow("serial: port and baud") << "serial" << "ttyUSB3" << "9600";
        QTest::newRow("TCP in capitals shows as serial") << "TCP" << "ttyUSB3" << "9600";
    }
    void rowContents()
    {
        QFETCH(QString, connection);
        QFETCH(QString, host);
        QFETCH(QString, port);
        // The fields of all three kinds are filled in, so a row that picks the wrong ones shows a
        // wrong value rather than an empty cell.
        EdcProfile p = serialProfile(1, QStringLiteral("Kasir 1"), QStringLiteral("BCA"));
        p.connection = connection;
        p.port = QStringLiteral("ttyUSB3");
        p.baud = 9600;
        p.tcp_host = QStringLiteral("10.0.0.7");
        p.tcp_port = 9100;
        p.ws_url = QStringLiteral("wss://edc.example/ws");
        p.edc_id = QStringLiteral("EDC-77");
        auto screen = open({p});
        QTableWidget *t = table(*screen);
        // Columns 0 to 4 are name, bank, connection, host and port, columns 5 to 7 hold the Test,
        // Settle and Paper buttons, and column 8 the status label.
        QCOMPARE(t->columnCount(), 9);
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(t->item(0, 0)->text(), QStringLiteral("Kasir 1"));
        // The id travels with the name cell, so a row can be tied to its profile even if two
        // profiles had the same name.
        QCOMPARE(t->item(0, 0)->data(Qt::UserRole).toString(), p.id);
        QCOMPARE(t->item(0, 1)->text(), QStringLiteral("BCA"));
        QCOMPARE(t->item(0, 2)->text(), connection);
        QCOMPARE(t->item(0, 3)->text(), host);
        QCOMPARE(t->item(0, 4)->text(), port);
        QLabel *label = status(*screen, p.id);
        QVERIFY(label);
        QCOMPARE(t->cellWidget(0, 8), label);
        // Not opened yet is not offline: a wired terminal waits for its first payment.
        QCOMPARE(label->text(), QStringLiteral("Not connected yet"));
        // The whole style text is compared. A fresh label uses the short colours #EEE and #555,
        // while a label updated by a report uses #EEEEEE and #555555: the same colours, but not
        // equal as text.
        QCOMPARE(label->styleSheet(),
                 QStringLiteral("background-color: #EEE; color: #555; border-radius: 4px; padding: 2px 6px;"));
        // The switch shows what was stored (storeTerminals switches payments on).
        QVERIFY(Tillora::Test::namedChild<QCheckBox>(*screen, "edcEnabledCheck")->isChecked());
    }

    // The bank is compared without regard to case. Only Mandiri and Auto profiles get the paper
    // button among the banks listed here.
    void paperButtonByBank_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<bool>("paper");
        QTest::newRow("MANDIRI") << "MANDIRI" << true;
        QTest::newRow("Mandiri in mixed case") << "Mandiri" << true;
        QTest::newRow("auto in lower case") << "auto" << true;
        QTest::newRow("BCA") << "BCA" << false;
        QTest::newRow("bri") << "bri" << false;
    }
    void paperButtonByBank()
    {
        QFETCH(QString, bank);
        QFETCH(bool, paper);
        auto screen = open({serialProfile(1, QStringLiteral("Kasir 1"), bank)});
        QTableWidget *t = table(*screen);
        QCOMPARE(qobject_cast<QPushButton *>(t->cellWidget(0, 5))->text(), QStringLiteral("Test"));
        QCOMPARE(qobject_cast<QPushButton *>(t->cellWidget(0, 6))->text(), QStringLiteral("Settle"));
        // For the other banks the cell holds no button at all, rather than a disabled one, so the
        // cast gives null.
        auto *button = qobject_cast<QPushButton *>(t->cellWidget(0, 7));
        QCOMPARE(button != nullptr, paper);
        if (paper)
            QCOMPARE(button->text(), QStringLiteral("Paper"));
    }

    // The state is the number behind EdcService::Status, cast back in statusLabel(). The rows use
    // 0 for disconnected, 1 for detecting and 2 for connected.
    void statusLabel_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("colour");
        // While detecting, the detail is left out of the text. It still reaches the tool tip,
        // which statusLabel() compares with the raw detail for every row.
        QTest::newRow("detecting") << 1 << "probing BCA" << "Detecting\u2026" << "#FFF3CD" << "#856404";
        QTest::newRow("connected with the bank") << 2 << "BCA" << "Connected (BCA)" << "#D4EDDA" << "#155724";
        QTest::newRow("connected without detail") << 2 << "" << "Connected" << "#D4EDDA" << "#155724";
        // For a disconnected terminal the wording of the detail picks the colour: "unplugged" or
        // "failed", in capitals or not, turns the label red, and other details stay grey.
        // Rewording a service message can therefore change its colour.
        QTest::newRow("unplugged in red") << 0 << "EDC unplugged" << "EDC unplugged" << "#F8D7DA" << "#721C24";
        QTest::newRow("FAILED in capitals in red") << 0 << "Connect FAILED" << "Connect FAILED" << "#F8D7DA" << "#721C24";
        QTest::newRow("other detail in grey") << 0 << "Waiting for terminal" << "Waiting for terminal" << "#EEEEEE"
                                              << "#555555";
        QTest::newRow("empty detail: Disconnected") << 0 << "" << "Disconnected" << "#EEEEEE" << "#555555";
    }
    void statusLabel()
    {
        QFETCH(int, state);
        QFETCH(QString, detail);
        QFETCH(QString, text);
        QFETCH(QString, background);
        QFETCH(QString, colour);
        const EdcProfile one = serialProfile(1, QStringLiteral("Kasir 1"), QStringLiteral("BCA"));
        const EdcProfile two = serialProfile(2, QStringLiteral("Kasir 2"), QStringLiteral("BNI"));
        // Two rows, with a report for the second only, so a status written to the wrong row would
        // show on the first.
        auto screen = open({one, two});
        // Emitting the service's own signal drives the label without any terminal or connection.
        emit service()->profileStatusChanged(two.id, EdcService::Status(state), detail);
        QLabel *label = status(*screen, two.id);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->styleSheet(), QStringLiteral("background-color: %1; color: %2; border-radius: 4px; padding: 2px 6px;")
                                          .arg(background, colour));
        QCOMPARE(label->toolTip(), detail);
        QCOMPARE(status(*screen, one.id)->text(), QStringLiteral("Not connected yet"));
    }

    // The status column is as wide as its words once the page shows: the
    // label's padding comes from its style sheet, which a size taken before
    // polishing leaves out, cutting a letter off each end.
    void statusShowsWholeWords_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("detail");
        QTest::newRow("English, not opened yet") << "en" << "";
        QTest::newRow("Indonesian, not opened yet") << "id" << "";
        // "-" stands for a report with an empty detail, which reads as disconnected. An empty text
        // in this column means that no report is sent and the label keeps its first words.
        QTest::newRow("Indonesian, disconnected") << "id" << "-";
        QTest::newRow("English, a long terminal detail") << "en" << "Waiting for the terminal to answer";
    }
    void statusShowsWholeWords()
    {
        QFETCH(QString, language);
        QFETCH(QString, detail);
        auto *store = Tillora::Config::ConfigManager::instance()->settings();
        // Set after init() stored English and before open(), because the application loads the
        // language when it starts.
        store->setValue(QStringLiteral("settings/language"), language);
        const EdcProfile one = serialProfile(1, QStringLiteral("Kasir 1"), QStringLiteral("BCA"));
        // The program's own style, as main sets it: fonts and paddings come from style sheets.
        qApp->setStyleSheet(Tillora::UI::StyleManager::getApplicationStyleSheet());
        auto screen = open({one});
        // The page is chosen through the table's parent, so the tab's position does not matter
        // here. It has to be the current tab, as widgets on a hidden one are not shown or laid
        // out.
        screen->findChild<QTabWidget *>()->setCurrentWidget(table(*screen)->parentWidget());
        screen->resize(1024, 700);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        if (!detail.isEmpty())
            emit service()->profileStatusChanged(one.id, EdcService::Disconnected, detail == QLatin1String("-") ? QString() : detail);
        QLabel *label = status(*screen, one.id);
        QVERIFY(label->isVisible());
        // The text's width plus the 6 px padding on the left and the right, as in the label's
        // style sheet: words 80 px wide need 92.
        const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2 * 6;
        // The view places its cell widgets on its next layout pass.
        QTRY_VERIFY2(label->width() >= needed, qPrintable(QStringLiteral("\"%1\" gets %2 px of %3")
                                                          .arg(label->text()).arg(label->width()).arg(needed)));
        Application::instance()->loadTranslation(QStringLiteral("en"));
        // The style sheet sits on the application object, which outlives this test, and cleanup()
        // does not take it off.
        qApp->setStyleSheet(QString());
    }

    // A terminal that answered before the page opened is shown connected, as the status bar says.
    void aTerminalAlreadyConnectedShowsSoAtOpen()
    {
        const quint16 port = startSim(Simulator::Bank::Bca);
        QVERIFY(port);
        m_sims.back()->setDefaultScript(RequestScript::approve());
        const EdcProfile one = tcpProfile(1, QStringLiteral("Kasir 1"), QStringLiteral("BCA"), port);
        // This screen is built and destroyed at once. open() is called for the stored profiles and
        // the running service, so no screen is listening when the terminal connects.
        open({one}).reset();
        QVERIFY(connectByTest(one.id));
        QVERIFY(service()->connectedBanks().contains(QStringLiteral("BCA")));
        // The report of the connection has already passed, so this screen can learn it only by
        // asking the service while it builds its rows.
        SettingsWidget screen;
        QCOMPARE(status(screen, one.id)->text(), QStringLiteral("Connected (BCA)"));
    }

    void statusOfAProfileWithoutRowChangesNothing()
    {
        const EdcProfile one = serialProfile(1, QStringLiteral("Kasir 1"), QStringLiteral("BCA"));
        auto screen = open({one});
        emit service()->profileStatusChanged(one.id, EdcService::Connected, QStringLiteral("BCA"));
        // Profile 9 has no row. The report must neither reach the label of profile 1, which was
        // set to connected just before, nor create a label of its own.
        emit service()->profileStatusChanged(idOf(9), EdcService::Disconnected, QStringLiteral("unplugged"));
        QLabel *label = status(*screen, one.id);
        QCOMPARE(label->text(), QStringLiteral("Connected (BCA)"));
        QCOMPARE(label->toolTip(), QStringLiteral("BCA"));
        QCOMPARE(screen->findChildren<QLabel *>(QStringLiteral("edcStatus_") + idOf(9)).size(), 0);
    }

    void switchIsStoredAtOnce()
    {
        auto screen = open({});
        auto *check = Tillora::Test::namedChild<QCheckBox>(*screen, "edcEnabledCheck");
        // Starts with off because storeTerminals() switched payments on. A check box set to the
        // state it already has reports no change, so starting with on would store nothing.
        for (bool state : {false, true}) {
            check->setChecked(state);
            // Read from disk by another reader: no save, no screen close.
            QSettings disk(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
            QCOMPARE(disk.value(Tillora::Config::Keys::SETTINGS_EDC_ENABLED).toBool(), state);
            // The running service follows the switch too, without a restart.
            QCOMPARE(service()->isEnabled(), state);
        }
    }

    void rowButtonsAreReachedByTab()
    {
        const EdcProfile bca = serialProfile(1, QStringLiteral("Kasir 1"), QStringLiteral("BCA"));
        const EdcProfile mandiri = serialProfile(2, QStringLiteral("Kasir 2"), QStringLiteral("MANDIRI"));
        auto screen = open({bca, mandiri});
        // The card-terminal page by its position among the tabs. The table cannot take the focus
        // below unless its tab is the current one, so this number moves with the tab order.
        Tillora::Test::namedChild<QTabWidget>(*screen, "tabWidget")->setCurrentIndex(6);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        table(*screen)->setFocus();
        QVERIFY(table(*screen)->hasFocus());
        // Tab goes row by row, not column by column. The BCA row has no paper button, so its
        // Settle button leads to the next row's Test button, and the last row leads on to Add.
        const QList<QWidget *> walk{rowButton(*screen, "edcTest_", bca.id),      rowButton(*screen, "edcSettle_", bca.id),
                                    rowButton(*screen, "edcTest_", mandiri.id),  rowButton(*screen, "edcSettle_", mandiri.id),
                                    rowButton(*screen, "edcPaper_", mandiri.id),
                                    Tillora::Test::namedChild<QPushButton>(*screen, "edcAddButton")};
        for (QWidget *expected : walk) {
            // The key goes to whichever widget has the focus, so each step continues from the one
            // before and the first wrong stop fails.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
    }

    void withoutTheServiceNothingIsTouched()
    {
        // A profile is stored although the table has to stay empty: the rows come from the
        // service, not from the settings.
        Tillora::Test::storeTerminals({serialProfile(1, QStringLiteral("Kasir 1"), QStringLiteral("BCA"))});
        SettingsWidget screen; // no application services
        QCOMPARE(table(screen)->rowCount(), 0);
        ModalResponder responder; // any box would fail the test
        // Each of these buttons needs the service. Without it a click leaves its message in the
        // error label and opens neither an editor nor a question.
        for (const char *name : {"edcAddButton", "edcEditButton", "edcDeleteButton", "edcSettleAllButton"})
            Tillora::Test::namedChild<QPushButton>(screen, name)->click();
        auto *error = Tillora::Test::namedChild<QLabel>(screen, "errorLabel");
        // The screen is never shown in this test, so the label's own hidden flag is read instead
        // of its visibility.
        QVERIFY(!error->isHidden());
        QCOMPARE(error->text(), QStringLiteral("The EDC service is not running"));
        QCOMPARE(responder.shown().size(), 0);
    }

    // --- Add, edit, delete ------------------------------------------------

    void profileChanges_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("title"); // of the editor or the question
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("after");
        const QStringList before{"Kasir 1", "Kasir 2", "Kasir 3"};
        QTest::newRow("add") << "add" << true << "Add EDC Terminal" << "" << QStringList{"Kasir 1", "Kasir 2", "Kasir 3", "Meja 4"};
        QTest::newRow("add cancelled") << "add" << false << "Add EDC Terminal" << "" << before;
        // An edited profile keeps its place in the list, while an added one goes to the end.
        QTest::newRow("edit the second in place") << "edit" << true << "Edit EDC Terminal" << ""
                                                  << QStringList{"Kasir 1", "Meja 4", "Kasir 3"};
        QTest::newRow("edit cancelled") << "edit" << false << "Edit EDC Terminal" << "" << before;
        QTest::newRow("delete the second") << "delete" << true << "Delete EDC" << "Delete EDC terminal \"Kasir 2\"?"
                                           << QStringList{"Kasir 1", "Kasir 3"};
        QTest::newRow("delete answered No") << "delete" << false << "Delete EDC" << "Delete EDC terminal \"Kasir 2\"?"
                                            << before;
    }
    void profileChanges()
    {
        QFETCH(QString, action);
        QFETCH(bool, confirm);
        QFETCH(QString, title);
        QFETCH(QString, question);
        QFETCH(QStringList, after);
        const QList<EdcProfile> stored{serialProfile(1, QStringLiteral("Kasir 1"), QStringLiteral("BCA")),
                                       serialProfile(2, QStringLiteral("Kasir 2"), QStringLiteral("BNI")),
                                       serialProfile(3, QStringLiteral("Kasir 3"), QStringLiteral("MANDIRI"))};
        auto screen = open(stored);
        // Only the labels are told that the terminals are connected; the service itself has no
        // connection. That makes a rebuilt row recognizable: it is filled from the service and
        // falls back to "Not connected yet".
        for (const EdcProfile &p : stored)
            emit service()->profileStatusChanged(p.id, EdcService::Connected, p.bank);
        // Keeps hold of the label from before the change, to tell later whether the rows were
        // rebuilt.
        QPointer<QLabel> firstLabel = status(*screen, stored[0].id);
        // Row 1 is "Kasir 2", the target of edit and delete. Adding does not depend on the
        // selection.
        table(*screen)->selectRow(1);

        ModalResponder responder;
        if (action == QLatin1String("delete")) {
            responder.pressStandard(confirm ? QMessageBox::Yes : QMessageBox::No);
        } else if (confirm) {
            // Fills the editor and accepts it. Entry 1 of the connection box is TCP, as the stored
            // connection below confirms, and the host and port belong to that kind.
            responder.run([](QWidget *modal) {
                Tillora::Test::namedChild<QLineEdit>(*modal, "nameEdit")->setText(QStringLiteral("Meja 4"));
                Tillora::Test::namedChild<QComboBox>(*modal, "connectionCombo")->setCurrentIndex(1);
                Tillora::Test::namedChild<QLineEdit>(*modal, "hostEdit")->setText(QStringLiteral("10.1.1.4"));
                Tillora::Test::namedChild<QSpinBox>(*modal, "tcpPortSpin")->setValue(9004);
                Tillora::Test::namedChild<QDialogButtonBox>(*modal, "buttonBox")->button(QDialogButtonBox::Ok)->click();
            });
        } else {
            // Closes the editor without accepting it, which has to leave both the list and the
            // rows as they were.
            responder.reject();
        }
        auto *button = Tillora::Test::namedChild<QPushButton>(
            *screen, action == QLatin1String("add") ? "edcAddButton"
                                                    : (action == QLatin1String("edit") ? "edcEditButton" : "edcDeleteButton"));
        button->click();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.shown().first().title, title);
        if (!question.isEmpty())
            QCOMPARE(responder.shown().first().text, question);

        // The service's list and the table are both compared in order, so a change that reached
        // only one of them fails.
        QCOMPARE(names(service()->profiles()), after);
        QTableWidget *t = table(*screen);
        QCOMPARE(t->rowCount(), after.size());
        for (int r = 0; r < after.size(); ++r)
            QCOMPARE(t->item(r, 0)->text(), after[r]);
        if (action != QLatin1String("delete") && confirm) {
            // An added profile is the fourth, at index 3, and the edited one is still at index 1.
            const EdcProfile changed = service()->profiles().at(action == QLatin1String("add") ? 3 : 1);
            QCOMPARE(changed.connection, QStringLiteral("tcp"));
            QCOMPARE(changed.tcp_port, 9004);
            // The editor has no id filled in by the test, so an added profile gets one on the way.
            // An edited profile has to keep its old id.
            QCOMPARE(changed.id.isEmpty(), false);
            if (action == QLatin1String("edit"))
                QCOMPARE(changed.id, stored[1].id);
        }
        const bool changedList = after != QStringList{"Kasir 1", "Kasir 2", "Kasir 3"};
        // A change rebuilds every row from what the service knows; a cancel touches nothing.
        QCOMPARE(firstLabel.isNull() || firstLabel->objectName().isEmpty(), changedList);
        QCOMPARE(status(*screen, stored[0].id)->text(),
                 changedList ? QStringLiteral("Not connected yet") : QStringLiteral("Connected (BCA)"));
        if (changedList) {
            // The fresh label follows the next report, not a leftover of the old row.
            emit service()->profileStatusChanged(stored[0].id, EdcService::Detecting, QString());
            QCOMPARE(status(*screen, stored[0].id)->text(), QStringLiteral("Detecting\u2026"));
        }
    }

    // With no row selected, both buttons answer with a message box and go no further, and the
    // stored list has to be equal field by field afterwards.
    void editOrDeleteWithoutSelection_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("edit") << "edcEditButton" << "Edit EDC" << "Please select an EDC to edit";
        QTest::newRow("delete") << "edcDeleteButton" << "Delete EDC" << "Please select an EDC to delete";
    }
    void editOrDeleteWithoutSelection()
    {
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const QList<EdcProfile> stored{serialProfile(1, QStringLiteral("Kasir 1"), QStringLiteral("BCA"))};
        auto screen = open(stored);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        Tillora::Test::namedChild<QPushButton>(*screen, qPrintable(button))->click();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, title);
        QCOMPARE(responder.last().text, text);
        QCOMPARE(service()->profiles(), stored);
    }

    // --- One-off operations -------------------------------------------------

    void oneShotAnswers_data()
    {
        // Answers the service broadcasts while the operation for profile 1
        // waits: "completed|<profile>" or "failed|<profile>|<text>".
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("outcome"); // "" still open, "completed", or the error
        const QString one = idOf(1);
        const QString other = idOf(2);
        // An answer that carries another profile's id must not end the operation, as several
        // terminals can be at work on the same service.
        QTest::newRow("completion for another profile leaves it open") << QStringList{"completed|" + other} << "";
        QTest::newRow("failure for another profile leaves it open") << QStringList{"failed|" + other + "|busy"} << "";
        // An answer without a profile id counts for the operation that is waiting. Here the first
        // answer is passed over, the second ends it, and the late failure finds nothing open.
        QTest::newRow("completion without profile ends it")
            << QStringList{"completed|" + other, "completed|", "failed|" + one + "|late"} << "completed";
        // Splits into "failed", an empty profile and the text, so the error is passed on although
        // no profile is named.
        QTest::newRow("failure without profile ends it") << QStringList{"failed||No EDC terminal", "completed|" + one}
                                                         << "No EDC terminal";
        QTest::newRow("own failure ends it, later answers ignored")
            << QStringList{"failed|" + one + "|EDC Declined: 55 - PIN", "completed|" + one, "failed||x"}
            << "EDC Declined: 55 - PIN";
        QTest::newRow("own completion ends it") << QStringList{"completed|" + one, "failed|" + one + "|late"} << "completed";
    }
    void oneShotAnswers()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, outcome);
        auto screen = open({serialProfile(1, QStringLiteral("Kasir 1"), QStringLiteral("BCA"))});
        // Both callbacks write into one list, so an operation that was ended twice would show two
        // entries.
        QStringList seen;
        bool started = false;
        // This start function sends nothing to a terminal, so the answers emitted below are the
        // only ones. It is called before runOneShotEdcOp() returns, which the next check relies
        // on.
        screen->runOneShotEdcOp(
            idOf(1), [&seen](const EcrLib::EcrTransactionResult &) { seen << QStringLiteral("completed"); },
            [&seen](const QString &error) { seen << error; }, [&started] { started = true; });
        QVERIFY(started);
        for (const QString &answer : answers) {
            // The split keeps empty parts, so "completed|" still has a second field, the empty
            // profile id.
            const QStringList f = answer.split(QLatin1Char('|'));
            if (f[0] == QLatin1String("completed")) {
                EcrLib::EcrTransactionResult result;
                result.success = true;
                result.edcProfileId = f[1];
                emit service()->paymentCompleted(result);
            } else {
                emit service()->paymentFailed(f[1], f[2]);
            }
        }
        QCOMPARE(seen, outcome.isEmpty() ? QStringList() : QStringList{outcome});
    }

    void errorRaisedInsideStartIsShown()
    {
        // Nothing listens on this port, so connecting to profile 1 fails. Profile 7, used first,
        // is not stored at all.
        auto screen = open({tcpProfile(1, QStringLiteral("Kasir 1"), QStringLiteral("BCA"),
                                       Tillora::Test::closedLoopbackPort())});
        QString error;
        bool returned = false;
        // The operation has to listen before its start function runs, since the refusal is raised
        // inside it. The flag tells the two cases apart: an error that came only after the call
        // would read "after start".
        screen->runOneShotEdcOp(
            idOf(7), {}, [&](const QString &e) { error = returned ? QStringLiteral("after start") : e; },
            [] { service()->testEdcProfile(idOf(7)); });
        returned = true;
        QCOMPARE(error, QStringLiteral("EDC profile not found"));

        // The same from the row's button: the refusal comes back inside the click.
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        rowButton(*screen, "edcTest_", idOf(1))->click();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("EDC Test Failed"));
        QCOMPARE(responder.last().text, QStringLiteral("Failed to connect to Kasir 1"));
        QCOMPARE(responder.last().icon, QMessageBox::Warning);
    }

    void aSecondRequestOnTheSameTerminalLeavesTheFirstWaiting()
    {
        const quint16 port = startSim(Simulator::Bank::Bca);
        QVERIFY(port);
        // Holds the first answer back, so the terminal is still busy when the second click comes.
        m_sims.back()->setDefaultScript(RequestScript::approve(800));
        auto screen = open({tcpProfile(1, QStringLiteral("Kasir 1"), QStringLiteral("BCA"), port)});
        QList<quint64> failureTags;
        // The id of the request being answered is valid only while the signal runs, so it is read
        // there. Outside it the service reports 0, as checked below.
        connect(service(), &EdcService::paymentFailed, this,
                [&failureTags] { failureTags << service()->answeringRequestId(); });
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok).pressStandard(QMessageBox::Ok);
        QPushButton *test = rowButton(*screen, "edcTest_", idOf(1));
        test->click();
        const quint64 first = service()->lastRequestId();
        // The terminal is busy with the first: the second is refused at once,
        // with the same profile id, and only the second operation takes that.
        test->click();
        // The two requests carry the same profile id and differ only by request number. The
        // failure is tagged with the second, which is how the first operation knows the refusal is
        // not its own.
        QCOMPARE(service()->lastRequestId(), first + 1);
        QCOMPARE(failureTags, QList<quint64>{first + 1});
        QCOMPARE(service()->answeringRequestId(), quint64(0));
        QVERIFY(responder.waitForShown(2, 10000));
        // The refusal's box may still be open when the first answer arrives: any order.
        QStringList boxes;
        for (const Tillora::Test::ShownModal &box : responder.shown())
            boxes << box.title + QLatin1String(": ") + box.text;
        // Sorting makes the comparison independent of the order. "EDC Test Failed:" comes before
        // "EDC Test:" because a space sorts before a colon.
        boxes.sort();
        QCOMPARE(boxes, (QStringList{"EDC Test Failed: EDC is busy with another request",
                                     "EDC Test: EDC connection successful"}));
        // The refused request never reached the terminal.
        QCOMPARE(m_sims.back()->requests().size(), 1);
    }

    void operationsOnASimulatedTerminal_data()
    {
        // The bank travels as a plain int and is cast back in the test.
        QTest::addColumn<int>("bank");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("script"); // "approve" or a decline code
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // the start of the box text
        QTest::newRow("test approved") << int(Simulator::Bank::Bca) << "edcTest_" << "approve" << "EDC Test"
                                       << "EDC connection successful";
        QTest::newRow("test declined") << int(Simulator::Bank::Bca) << "edcTest_" << "05" << "EDC Test Failed"
                                       << "EDC Declined: 05";
        QTest::newRow("paper present") << int(Simulator::Bank::Mandiri) << "edcPaper_" << "approve" << "Check Paper"
                                       << "Paper is present \u2014 EDC is ready to print.";
        // A declined check keeps the title "Check Paper" and puts the trouble in the text, unlike
        // the test and the settlement, which change their titles to a failure.
        QTest::newRow("paper check declined") << int(Simulator::Bank::Mandiri) << "edcPaper_" << "05" << "Check Paper"
                                              << "EDC printer needs attention: EDC Declined: ";
        QTest::newRow("settlement declined, the profile named") << int(Simulator::Bank::Bca) << "edcSettle_" << "05"
                                                                << "Settlement Failed" << "Kasir 1: EDC Declined: 05";
    }
    void operationsOnASimulatedTerminal()
    {
        QFETCH(int, bank);
        QFETCH(QString, button);
        QFETCH(QString, script);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const auto simBank = Simulator::Bank(bank);
        const quint16 port = startSim(simBank);
        QVERIFY(port);
        // Any script text other than "approve" is used as the decline code, so "05" makes the
        // terminal decline with 05.
        m_sims.back()->setDefaultScript(script == QLatin1String("approve") ? RequestScript::approve()
                                                                           : RequestScript::decline(script));
        // The profile's bank is taken from the simulator, so both sides agree. For Mandiri it also
        // gives the row the paper button that two of the data rows press.
        auto screen = open({tcpProfile(1, QStringLiteral("Kasir 1"), Simulator::bankTag(simBank), port)});
        ModalResponder responder;
        // A settlement first asks for confirmation, so its Yes has to be queued ahead of the OK
        // for the result.
        if (button == QLatin1String("edcSettle_"))
            responder.pressStandard(QMessageBox::Yes);
        responder.pressStandard(QMessageBox::Ok);
        // Read before the click, while nothing is used up: two boxes for a settlement, one for the
        // other operations.
        const int boxes = responder.pending();
        rowButton(*screen, qPrintable(button), idOf(1))->click();
        QVERIFY(responder.waitForShown(boxes, 10000));
        QCOMPARE(responder.last().title, title);
        QVERIFY2(responder.last().text.startsWith(text), qPrintable(responder.last().text));
        // The confirmation and the result box add no traffic: one click, one request.
        QCOMPARE(m_sims.back()->requests().size(), 1);
    }

    void settlementSummary_data()
    {
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("rrn");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QStringList>("lines");
        // The profile is named "Kasir & Co". The text is rich text, so names and received values
        // have to be escaped.
        const QString first = QStringLiteral("EDC batch settled on <b>Kasir &amp; Co</b>.");
        const QString last = QStringLiteral("Check the printed settlement receipt on the terminal for per-acquirer totals.");
        QTest::newRow("every line") << "000042" << "612345678901" << "20261217" << "201500"
                                    << QStringList{first, "Batch No: <b>000042</b>", "RRN: 612345678901",
                                                   "Host time: 20261217 201500", last};
        // Empty fields drop their lines completely instead of leaving a caption without a value.
        QTest::newRow("only the first and last") << "" << "" << "" << "" << QStringList{first, last};
        // Either of the two values brings the host line. With the date empty, the separating space
        // remains, hence the two spaces before 2015.
        QTest::newRow("time alone gives the host line") << "" << "<1>" << "" << "2015"
                                                        << QStringList{first, "RRN: &lt;1&gt;", "Host time:  2015", last};
    }
    void settlementSummary()
    {
        QFETCH(QString, batch);
        QFETCH(QString, rrn);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QStringList, lines);
        const quint16 port = startSim(Simulator::Bank::Bca);
        QVERIFY(port);
        // The terminal answers late: the summary below is built from the result given here.
        m_sims.back()->setDefaultScript(RequestScript::approve(1500));
        auto screen = open({tcpProfile(1, QStringLiteral("Kasir & Co"), QStringLiteral("BCA"), port)});
        // Counts all completions, also the one emitted by the test itself further down.
        QSignalSpy real(service(), &EdcService::paymentCompleted);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Yes).pressStandard(QMessageBox::Ok);
        rowButton(*screen, "edcSettle_", idOf(1))->click();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Settle EDC"));
        QCOMPARE(responder.last().text,
                 QStringLiteral("Close the current batch on this EDC? The terminal will print a settlement receipt."));
        // Carries the profile's id and no request of its own, which is enough for the waiting
        // settlement to take it as its answer. It has to be emitted before the terminal's delayed
        // approval.
        EcrLib::EcrTransactionResult result;
        result.success = true;
        result.edcProfileId = idOf(1);
        result.batchNumber = batch;
        result.rrn = rrn;
        result.date = date;
        result.time = time;
        emit service()->paymentCompleted(result);
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(responder.last().title, QStringLiteral("Settlement complete"));
        QCOMPARE(responder.last().text, lines.join(QStringLiteral("<br>")));
        // The terminal's own answer arrives later and opens nothing more.
        QVERIFY(real.wait(10000));
        // The settlement ended with the first answer, so the terminal's own approval must not open
        // a second summary.
        QCOMPARE(responder.shown().size(), 2);
    }

    void settlementAnsweredNoSendsNothing()
    {
        const quint16 port = startSim(Simulator::Bank::Bca);
        QVERIFY(port);
        auto screen = open({tcpProfile(1, QStringLiteral("Kasir 1"), QStringLiteral("BCA"), port)});
        ModalResponder responder;
        responder.pressStandard(QMessageBox::No);
        rowButton(*screen, "edcSettle_", idOf(1))->click();
        QVERIFY(responder.waitForShown(1));
        // Answering No stops before the connection: the service has not even set up a link for
        // this profile, and the terminal saw no request.
        QVERIFY(!service()->hasRuntime(idOf(1)));
        QCOMPARE(m_sims.back()->requests().size(), 0);
    }

    void settleAll_data()
    {
        QTest::addColumn<bool>("withFailure");
        QTest::newRow("two connected and one disconnected BCA") << true;
        QTest::newRow("both connected, all settled") << false;
    }
    // Settles through a question, then one terminal after another, then a closing summary. A
    // terminal that fails gets its own box and is listed at the end, but does not stop the ones
    // after it.
    void settleAll()
    {
        QFETCH(bool, withFailure);
        const quint16 first = startSim(Simulator::Bank::Bca);
        const quint16 third = startSim(Simulator::Bank::Bca);
        QVERIFY(first && third);
        // The profile that fails stands between the two good ones, so the run has to get past it
        // to reach the third.
        QList<EdcProfile> stored{tcpProfile(1, QStringLiteral("BCA Kasir 1"), QStringLiteral("BCA"), first)};
        if (withFailure)
            stored << tcpProfile(2, QStringLiteral("BCA Kasir 2"), QStringLiteral("bca"), Tillora::Test::closedLoopbackPort());
        stored << tcpProfile(3, QStringLiteral("BCA Kasir 3"), QStringLiteral("BCA"), third);
        auto screen = open(stored);
        // Each test leaves its terminal connected and with one request on record, which the counts
        // at the end include.
        QVERIFY(connectByTest(idOf(1)));
        QVERIFY(connectByTest(idOf(3)));
        // The second profile is not connected itself, but its bank is, and "bca" counts as BCA.
        // That is why the question below speaks of three terminals and why a failure can occur at
        // all.
        QCOMPARE(service()->connectedBanks(), QSet<QString>{QStringLiteral("BCA")});
        const int total = int(stored.size());

        ModalResponder responder;
        responder.pressStandard(QMessageBox::Yes);
        // -1 stands for a failure box that never opened, which cannot be mistaken for a count of
        // requests.
        int thirdRequestsAtFailure = -1;
        if (withFailure) {
            // Runs while the failure box is open. Only two simulators exist for the three
            // profiles, so index 1 is the terminal of the third.
            responder.run([&](QWidget *modal) {
                // Strictly one after another: the third was not started yet.
                thirdRequestsAtFailure = int(m_sims[1]->requests().size());
                ModalResponder::findButton(modal, QStringLiteral("OK"))->click();
            });
        }
        responder.pressStandard(QMessageBox::Ok);
        Tillora::Test::namedChild<QPushButton>(*screen, "edcSettleAllButton")->click();
        // The question and the summary make two boxes, and the failure adds a third in between.
        QVERIFY(responder.waitForShown(withFailure ? 3 : 2, 15000));
        const QList<Tillora::Test::ShownModal> shown = responder.shown();
        QCOMPARE(shown[0].title, QStringLiteral("Settle All"));
        QCOMPARE(shown[0].text, QStringLiteral("Close the current batch on <b>%1</b> EDC terminal(s)?<br>Each terminal "
                                               "will print a settlement receipt.")
                                    .arg(total));
        if (withFailure) {
            QCOMPARE(shown[1].title, QStringLiteral("Settlement Failed"));
            QCOMPARE(shown[1].text, QStringLiteral("BCA Kasir 2: Failed to connect to BCA Kasir 2"));
            QCOMPARE(thirdRequestsAtFailure, 1); // its echo test only
            QCOMPARE(shown[2].title, QStringLiteral("Settle All"));
            QCOMPARE(shown[2].icon, QMessageBox::Warning);
            // The failed terminal is counted in the total but not as settled, and its text is the
            // same one its own box showed.
            QCOMPARE(shown[2].text, QStringLiteral("Settled 2 of 3 EDC terminal(s).\n\nNot settled:\n"
                                                   "BCA Kasir 2: Failed to connect to BCA Kasir 2"));
        } else {
            QCOMPARE(shown[1].title, QStringLiteral("Settle All"));
            QCOMPARE(shown[1].text, QStringLiteral("All connected EDC terminals settled."));
        }
        // Each terminal got its echo test and then one settlement. The kind of the last request
        // has to be the same on both and different from the first, which shows it was no second
        // test.
        for (const auto &sim : m_sims) {
            QCOMPARE(sim->requests().size(), 2);
            QCOMPARE(sim->requests().last().typeName, m_sims[0]->requests().last().typeName);
            QVERIFY(sim->requests().last().typeName != sim->requests().first().typeName);
        }
    }

    void settleAllFindsNone_data()
    {
        QTest::addColumn<bool>("autoConnected");
        QTest::newRow("nothing connected") << false;
        QTest::newRow("only a connected Auto profile") << true;
    }
    // A profile set to Auto is left out even when it is connected, so the answer is the same as
    // with nothing connected.
    void settleAllFindsNone()
    {
        QFETCH(bool, autoConnected);
        const quint16 port = startSim(Simulator::Bank::Bca);
        QVERIFY(port);
        auto screen = open({tcpProfile(1, QStringLiteral("Kasir Auto"), QStringLiteral("AUTO"), port)});
        if (autoConnected) {
            QVERIFY(connectByTest(idOf(1)));
            // The terminal was recognized as BCA while the stored profile still says AUTO. The
            // detected bank does not make it part of settling all.
            QCOMPARE(service()->detectedBankFor(idOf(1)), QStringLiteral("BCA"));
        }
        // Is 0 with nothing connected and 1 after the echo test, so the later check compares with
        // this value instead of a fixed number.
        const auto before = m_sims.back()->requests().size();
        ModalResponder responder;
        // One answer is enough: the message replaces the question, which is not asked when there
        // is nothing to settle.
        responder.pressStandard(QMessageBox::Ok);
        Tillora::Test::namedChild<QPushButton>(*screen, "edcSettleAllButton")->click();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Settle All"));
        QCOMPARE(responder.last().text, QStringLiteral("No connected EDC terminals found."));
        QCOMPARE(m_sims.back()->requests().size(), before);
    }
};

// Supplies main() with a widget application, which the screens need. The moc output is included
// below because the test class is declared in a source file.
QTEST_MAIN(TestSettingsEdc)
#include "tst_settingsedc.moc"
