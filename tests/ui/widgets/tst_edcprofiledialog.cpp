// The terminal profile editor: add-mode defaults, the connection pages and
// the bank list, validation in its order, what OK writes back (trimmed, with
// a fresh UUID, hidden pages kept, a stored profile unchanged), the port list
// through the serial-port seam and the pairing button.
#include "ecrlib/serialportlister.h"
#include "services/terminal/edcprofile.h"
#include "support/modalresponder.h"
#include "support/namedchild.h"
#include "ui/common/filechooser.h"
#include "ui/widgets/briwirelesspairdialog.h"
#include "ui/widgets/edcprofiledialog.h"

#include <QtTest>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryFile>

using EcrLib::SerialPortLister;
using EcrLib::SerialPortListing;
using Tillora::Services::Cashier::EdcProfile;
using Tillora::Test::ModalResponder;
using Tillora::Test::namedChild;
using Tillora::UI::Widgets::EdcProfileDialog;

namespace {

QList<SerialPortListing> &listed()
{
    static QList<SerialPortListing> ports;
    return ports;
}

EdcProfile stored(const QString &connection)
{
    EdcProfile p;
    p.id = QStringLiteral("0b1c2d3e-0000-4000-8000-000000000001");
    p.name = QStringLiteral("EDC Kasir 1");
    p.bank = QStringLiteral("BCA");
    p.connection = connection;
    p.port = QStringLiteral("ttyUSB1");
    p.baud = 115200;
    p.tcp_host = QStringLiteral("10.0.0.5");
    p.tcp_port = 9100;
    return p;
}

// Presses OK; answers the validation box (if any) and returns its text.
QString pressOk(EdcProfileDialog &dialog)
{
    ModalResponder responder;
    responder.pressButton(QStringLiteral("OK"));
    namedChild<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    if (dialog.result() == QDialog::Accepted)
        return QString();
    responder.waitForShown(1);
    return responder.last().title + QStringLiteral(": ") + responder.last().text;
}

} // namespace

class TestEdcProfileDialog : public QObject
{
    Q_OBJECT

    QTemporaryFile m_key;

private slots:
    void initTestCase()
    {
        SerialPortLister::setSourceForTesting([] { return listed(); });
        QVERIFY(m_key.open());
        m_key.write("-----BEGIN EC PRIVATE KEY-----\n");
        m_key.flush();
    }
    void init()
    {
        listed() = {{QStringLiteral("ttyS0"), QString(), QStringLiteral("/dev/ttyS0")},
                    {QStringLiteral("ttyUSB0"), QStringLiteral("FT232R USB UART"), QStringLiteral("/dev/ttyUSB0")}};
    }
    void cleanup() { EdcProfileDialog::setPairDialogFactoryForTesting({}); }

    void addModeDefaults()
    {
        EdcProfileDialog dialog(EdcProfile{});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add EDC Terminal"));
        auto *bank = namedChild<QComboBox>(dialog, "bankCombo");
        QCOMPARE(bank->currentText(), QStringLiteral("AUTO"));
        QVERIFY(!namedChild<QLabel>(dialog, "bankHint")->isHidden());
        QCOMPARE(namedChild<QComboBox>(dialog, "connectionCombo")->currentText(), QStringLiteral("Serial"));
        QCOMPARE(namedChild<QStackedWidget>(dialog, "connectionPages")->currentIndex(), 0);
        QCOMPARE(namedChild<QComboBox>(dialog, "baudCombo")->currentText(), QStringLiteral("115200"));
        QCOMPARE(namedChild<QSpinBox>(dialog, "tcpPortSpin")->value(), 8000);
        auto *ports = namedChild<QComboBox>(dialog, "portCombo");
        QCOMPARE(ports->count(), 2);
        QCOMPARE(ports->itemText(0), QStringLiteral("ttyS0 - "));
        QCOMPARE(ports->itemText(1), QStringLiteral("ttyUSB0 - FT232R USB UART"));
        QCOMPARE(namedChild<QLineEdit>(dialog, "apiKeyEdit")->echoMode(), QLineEdit::Password);
        bank->setCurrentText(QStringLiteral("BNI"));
        QVERIFY(namedChild<QLabel>(dialog, "bankHint")->isHidden());
        bank->setCurrentText(QStringLiteral("AUTO"));
        QVERIFY(!namedChild<QLabel>(dialog, "bankHint")->isHidden());
    }

    void wirelessChoosesBri()
    {
        EdcProfileDialog dialog(EdcProfile{});
        auto *bank = namedChild<QComboBox>(dialog, "bankCombo");
        auto *connection = namedChild<QComboBox>(dialog, "connectionCombo");
        connection->setCurrentIndex(2);
        QCOMPARE(bank->currentText(), QStringLiteral("BRI"));
        QVERIFY(!bank->isEnabled());
        QCOMPARE(namedChild<QStackedWidget>(dialog, "connectionPages")->currentIndex(), 2);
        connection->setCurrentIndex(0);
        QCOMPARE(bank->currentText(), QStringLiteral("BRI"));
        QVERIFY(bank->isEnabled());

        EdcProfile wireless = stored(QStringLiteral("wireless"));
        wireless.bank = QStringLiteral("BCA");
        EdcProfileDialog edit(wireless);
        QCOMPARE(edit.windowTitle(), QStringLiteral("Edit EDC Terminal"));
        QCOMPARE(namedChild<QStackedWidget>(edit, "connectionPages")->currentIndex(), 2);
        QCOMPARE(namedChild<QComboBox>(edit, "bankCombo")->currentText(), QStringLiteral("BRI"));
        QVERIFY(!namedChild<QComboBox>(edit, "bankCombo")->isEnabled());
    }

    void validationInOrder_data()
    {
        QTest::addColumn<int>("connection");
        QTest::addColumn<QStringList>("fields"); // objectName=value
        QTest::addColumn<QString>("message");
        const QString key = QStringLiteral("privateKeyEdit=") + QStringLiteral("%KEY%");
        QTest::newRow("name of spaces") << 1 << QStringList{"nameEdit=   ", "hostEdit="} << "Validation Error: Name is required";
        QTest::newRow("serial without port") << 0 << QStringList{"nameEdit=A", "portCombo=  "}
                                             << "Validation Error: Serial port is required";
        QTest::newRow("tcp without host") << 1 << QStringList{"nameEdit=A", "hostEdit=  "} << "Validation Error: TCP host is required";
        QTest::newRow("wireless missing MID")
            << 2 << QStringList{"nameEdit=A", "wsUrlEdit=wss://h/api/", "posSerialEdit=P1", "edcIdEdit=E1", key}
            << "Validation Error: WS URL, MID, POS Serial, EDC ID, dan Private Key wajib diisi";
        QTest::newRow("wireless fields before the key file")
            << 2 << QStringList{"nameEdit=A", "wsUrlEdit=wss://h/api/", "midEdit=M1", "edcIdEdit=E1",
                                "privateKeyEdit=/nonexistent/pos.pem"}
            << "Validation Error: WS URL, MID, POS Serial, EDC ID, dan Private Key wajib diisi";
        QTest::newRow("wireless key file missing")
            << 2
            << QStringList{"nameEdit=A", "wsUrlEdit=wss://h/api/", "midEdit=M1", "posSerialEdit=P1", "edcIdEdit=E1",
                           "privateKeyEdit= /nonexistent/pos.pem "}
            << "Validation Error: File private key tidak ditemukan: /nonexistent/pos.pem";
        QTest::newRow("wireless complete, no API key")
            << 2 << QStringList{"nameEdit=A", "wsUrlEdit=wss://h/api/", "midEdit=M1", "posSerialEdit=P1", "edcIdEdit=E1", key}
            << "";
        QTest::newRow("tcp complete") << 1 << QStringList{"nameEdit=A", "hostEdit=10.0.0.9"} << "";
        QTest::newRow("serial port typed by hand") << 0 << QStringList{"nameEdit=A", "portCombo=ttyACM3"} << "";
    }
    void validationInOrder()
    {
        QFETCH(int, connection);
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        EdcProfileDialog dialog(EdcProfile{});
        namedChild<QComboBox>(dialog, "connectionCombo")->setCurrentIndex(connection);
        for (const QString &field : fields) {
            const QString name = field.section(QLatin1Char('='), 0, 0);
            QString value = field.section(QLatin1Char('='), 1);
            value.replace(QStringLiteral("%KEY%"), m_key.fileName());
            if (auto *combo = dialog.findChild<QComboBox *>(name))
                combo->setEditText(value);
            else
                namedChild<QLineEdit>(dialog, name.toLatin1().constData())->setText(value);
        }
        QCOMPARE(pressOk(dialog), message);
        QCOMPARE(dialog.result() == QDialog::Accepted, message.isEmpty());
        if (!message.isEmpty())
            QVERIFY(dialog.profile().id.isEmpty()); // nothing written on a refusal
    }

    void okWritesTheForm()
    {
        EdcProfileDialog dialog(EdcProfile{});
        namedChild<QLineEdit>(dialog, "nameEdit")->setText(QStringLiteral("  EDC BNI Kasir 2  "));
        namedChild<QComboBox>(dialog, "bankCombo")->setCurrentText(QStringLiteral("BNI"));
        namedChild<QComboBox>(dialog, "connectionCombo")->setCurrentIndex(1);
        namedChild<QLineEdit>(dialog, "hostEdit")->setText(QStringLiteral(" 10.0.0.9 "));
        namedChild<QSpinBox>(dialog, "tcpPortSpin")->setValue(9001);
        QCOMPARE(pressOk(dialog), QString());
        const EdcProfile p = dialog.profile();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                     .match(p.id).hasMatch(),
                 qPrintable(p.id));
        QCOMPARE(p.name, QStringLiteral("EDC BNI Kasir 2"));
        QCOMPARE(p.bank, QStringLiteral("BNI"));
        QCOMPARE(p.connection, QStringLiteral("tcp"));
        QCOMPARE(p.tcp_host, QStringLiteral("10.0.0.9"));
        QCOMPARE(p.tcp_port, 9001);
        // The hidden pages are saved as they stand: the first listed port, 115200, empty wireless fields.
        QCOMPARE(p.port, QStringLiteral("ttyS0"));
        QCOMPARE(p.baud, 115200);
        QCOMPARE(p.ws_url, QString());
        QCOMPARE(p.edc_id, QString());
    }

    void cancelGivesNothing()
    {
        EdcProfileDialog dialog(EdcProfile{});
        namedChild<QLineEdit>(dialog, "nameEdit")->setText(QStringLiteral("X"));
        namedChild<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(dialog.profile().id.isEmpty());
    }

    void storedProfileKeptThroughOk_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("bankShown");
        QTest::addColumn<QString>("bankSaved");
        QTest::newRow("as listed") << "BCA" << 115200 << "BCA" << "BCA";
        QTest::newRow("bank in lower case selects its entry") << "mandiri" << 9600 << "MANDIRI" << "MANDIRI";
        QTest::newRow("odd baud rate kept") << "BRI" << 14400 << "BRI" << "BRI";
        QTest::newRow("unknown bank opens as AUTO") << "XYZ" << 19200 << "AUTO" << "AUTO";
    }
    void storedProfileKeptThroughOk()
    {
        QFETCH(QString, bank);
        QFETCH(int, baud);
        QFETCH(QString, bankShown);
        QFETCH(QString, bankSaved);
        // The stored port is listed after others.
        listed().append({QStringLiteral("ttyUSB1"), QStringLiteral("CP2102"), QStringLiteral("/dev/ttyUSB1")});
        EdcProfile p = stored(QStringLiteral("serial"));
        p.bank = bank;
        p.baud = baud;
        p.tcp_port = 0;
        EdcProfileDialog dialog(p);
        QCOMPARE(namedChild<QComboBox>(dialog, "bankCombo")->currentText(), bankShown);
        QCOMPARE(namedChild<QComboBox>(dialog, "portCombo")->currentText(), QStringLiteral("ttyUSB1 - CP2102"));
        QCOMPARE(namedChild<QComboBox>(dialog, "baudCombo")->currentText(), QString::number(baud));
        // Refresh keeps the port shown, also when the list comes back in another order.
        std::reverse(listed().begin(), listed().end());
        namedChild<QPushButton>(dialog, "refreshPortsButton")->click();
        QCOMPARE(namedChild<QComboBox>(dialog, "portCombo")->currentText(), QStringLiteral("ttyUSB1 - CP2102"));
        QCOMPARE(pressOk(dialog), QString());
        EdcProfile expected = p;
        expected.bank = bankSaved;
        QCOMPARE(dialog.profile().toVariantMap(), expected.toVariantMap());
    }

    void storedPortNotPresentKeptAsTyped()
    {
        EdcProfile p = stored(QStringLiteral("serial"));
        p.port = QStringLiteral("ttyACM7");
        EdcProfileDialog dialog(p);
        QCOMPARE(namedChild<QComboBox>(dialog, "portCombo")->currentText(), QStringLiteral("ttyACM7"));
        namedChild<QPushButton>(dialog, "refreshPortsButton")->click();
        QCOMPARE(pressOk(dialog), QString());
        QCOMPARE(dialog.profile().port, QStringLiteral("ttyACM7"));
    }

    void pairingButton_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("a field missing") << false;
        QTest::newRow("all five") << true;
    }
    void pairingButton()
    {
        QFETCH(bool, complete);
        QList<EdcProfileDialog::PairingRequest> requests;
        EdcProfileDialog::setPairDialogFactoryForTesting([&requests](const EdcProfileDialog::PairingRequest &r, QWidget *parent) {
            requests << r;
            auto *stand = new QDialog(parent);
            stand->setWindowTitle(QStringLiteral("pairing stand-in"));
            return stand;
        });
        EdcProfile p = stored(QStringLiteral("wireless"));
        p.ws_url = QStringLiteral(" wss://edc.example/api/ ");
        p.api_key = QStringLiteral("a2V5");
        p.private_key_path = QStringLiteral("/nonexistent/pos.pem"); // not checked here
        p.mid = QStringLiteral("MID0000001");
        p.pos_serial = complete ? QStringLiteral("POS07") : QString();
        p.edc_id = QStringLiteral("EDC123");
        EdcProfileDialog dialog(p);
        ModalResponder responder;
        if (complete)
            responder.reject();
        else
            responder.pressButton(QStringLiteral("OK"));
        namedChild<QPushButton>(dialog, "pairButton")->click();
        QVERIFY(responder.waitForShown(1));
        if (!complete) {
            QCOMPARE(responder.last().title, QStringLiteral("Pairing"));
            QCOMPARE(responder.last().text, QStringLiteral("Lengkapi WS URL, MID, POS Serial, EDC ID, dan Private Key dulu."));
            QVERIFY(requests.isEmpty());
            return;
        }
        QCOMPARE(responder.last().title, QStringLiteral("pairing stand-in"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().wsUrl, QStringLiteral("wss://edc.example/api/"));
        QCOMPARE(requests.first().apiKey, QStringLiteral("a2V5"));
        QCOMPARE(requests.first().privateKeyPath, QStringLiteral("/nonexistent/pos.pem"));
        QCOMPARE(requests.first().posId, QStringLiteral("MID0000001POS07"));
        QCOMPARE(requests.first().mid, QStringLiteral("MID0000001"));
        QCOMPARE(requests.first().edcId, QStringLiteral("EDC123"));
        QVERIFY(dialog.findChildren<QDialog *>().isEmpty()); // destroyed when it closed
        QCOMPARE(namedChild<QLineEdit>(dialog, "posSerialEdit")->text(), QStringLiteral("POS07"));
    }

    // Without a stand-in the real pairing dialog opens; an unreadable key connects nowhere.
    void pairingOpensTheWirelessPairingDialog()
    {
        EdcProfile p = stored(QStringLiteral("wireless"));
        p.ws_url = QStringLiteral("wss://127.0.0.1:1/api/");
        p.private_key_path = QStringLiteral("/nonexistent/pos.pem");
        p.mid = QStringLiteral("M1");
        p.pos_serial = QStringLiteral("P1");
        p.edc_id = QStringLiteral("E1");
        EdcProfileDialog dialog(p);
        ModalResponder responder;
        responder.reject();
        namedChild<QPushButton>(dialog, "pairButton")->click();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().className, QStringLiteral("Tillora::UI::Widgets::BriWirelessPairDialog"));
        QVERIFY(responder.last().text.contains(QStringLiteral("Private key tidak terbaca")));
    }

    void keyFileChooser()
    {
        EdcProfile p = stored(QStringLiteral("wireless"));
        p.private_key_path = QStringLiteral("/etc/tillora/old.pem");
        QStringList asked;
        QStringList answers{QString(), QStringLiteral("/home/kasir/pos.pem")};
        Tillora::UI::FileChooser::setChooserForTesting([&](QWidget *, const QString &title, const QString &dir, const QString &filter) {
            asked << title + QLatin1Char('|') + dir + QLatin1Char('|') + filter;
            return answers.takeFirst();
        });
        EdcProfileDialog dialog(p);
        auto *path = namedChild<QLineEdit>(dialog, "privateKeyEdit");
        namedChild<QPushButton>(dialog, "browseKeyButton")->click();
        QCOMPARE(path->text(), QStringLiteral("/etc/tillora/old.pem"));
        namedChild<QPushButton>(dialog, "browseKeyButton")->click();
        QCOMPARE(path->text(), QStringLiteral("/home/kasir/pos.pem"));
        QCOMPARE(asked.first(), QStringLiteral("Pilih private key PEM|/etc/tillora/old.pem|PEM files (*.pem *.key);;All files (*)"));
        Tillora::UI::FileChooser::setChooserForTesting({});
    }
};

QTEST_MAIN(TestEdcProfileDialog)
#include "tst_edcprofiledialog.moc"
