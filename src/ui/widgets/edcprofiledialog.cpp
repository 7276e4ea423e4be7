/*
 * Edits a copy of one terminal profile and writes the fields back to it only when OK passes the
 * checks. The constructor builds the form, connects the slots and then either loads the stored
 * profile or sets defaults, so loading goes through the same slots as a user's choices. The
 * connection type picks the visible page and decides which fields must be filled. Port names take
 * a detour through an editable list: showPort() puts a name in and shownPort() gets it out again.
 * Pairing works from the fields as they stand and leaves the profile untouched.
 */
#include "ui/widgets/edcprofiledialog.h"

#include "ecrlib/serialportlister.h"
#include "ui/common/filechooser.h"
#include "ui/widgets/briwirelesspairdialog.h"
#include "ui/common/plainmessagebox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <memory>

namespace Tillora::UI::Widgets {

using Services::Cashier::EdcProfile;

namespace {

// These numbers are used as positions in three places that must keep the same order: the entries
// of the connection combo, the pages of the stack, and the connections table in onAccept().
enum ConnectionIndex { SerialPage = 0, TcpPage = 1, WirelessPage = 2 };

// Used for a new profile only; a stored one shows its own port.
constexpr int DefaultTcpPort = 8000;
const char *const HintStyle = "color: #666; font-size: 11px;";

// AUTO has to stay first: index 0 is both the initial choice of a new profile and the fallback for
// a stored bank that is not listed.
const QStringList &bankEntries()
{
    static const QStringList banks{QStringLiteral("AUTO"), QStringLiteral("BCA"), QStringLiteral("BNI"),
                                   QStringLiteral("BSI"), QStringLiteral("MANDIRI"), QStringLiteral("BRI")};
    return banks;
}

// Keep the speeds ascending, because fillFromProfile() relies on that to find the place for an
// unlisted one.
const QList<int> &baudEntries()
{
    static const QList<int> bauds{9600, 19200, 38400, 57600, 115200};
    return bauds;
}

// One factory shared by all dialogs of the process. It is returned by reference so that
// setPairDialogFactoryForTesting() can assign to it.
EdcProfileDialog::PairDialogFactory &pairFactory()
{
    static EdcProfileDialog::PairDialogFactory factory;
    return factory;
}

QLabel *hintLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QLatin1String(HintStyle));
    return label;
}

// Appends an empty page to the stack and returns its form. Pages are numbered in the order of
// these calls, so setupUI() must create serial, TCP and wireless in that order to match
// ConnectionIndex.
QFormLayout *pageForm(QStackedWidget *pages)
{
    auto *page = new QWidget(pages);
    auto *form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    pages->addWidget(page);
    return form;
}

} // namespace

void EdcProfileDialog::setPairDialogFactoryForTesting(PairDialogFactory factory) { pairFactory() = std::move(factory); }

// An empty id marks a new profile. That one test picks the window title, chooses between stored
// values and defaults, and later decides how onAccept() treats the TCP port.
EdcProfileDialog::EdcProfileDialog(const EdcProfile &profile, QWidget *parent)
    : QDialog(parent)
    , m_profile(profile)
    , m_editMode(!profile.id.isEmpty())
{
    setWindowTitle(m_editMode ? tr("Edit EDC Terminal") : tr("Add EDC Terminal"));
    setMinimumWidth(450);
    setupUI();
    if (m_editMode) {
        fillFromProfile();
    } else {
        // Needs the combo filled by setupUI(); findData() compares the number kept with each
        // entry, not its text.
        m_baudCombo->setCurrentIndex(m_baudCombo->findData(EdcProfile::DefaultBaud));
        m_tcpPortSpin->setValue(DefaultTcpPort);
    }
    m_nameEdit->setFocus();
}

EdcProfileDialog::~EdcProfileDialog() = default;

void EdcProfileDialog::setupUI()
{
    auto *layout = new QVBoxLayout(this);

    auto *form = new QFormLayout;
    form->setSpacing(10);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_nameEdit->setPlaceholderText(tr("e.g., EDC BCA Kasir 1"));
    form->addRow(tr("Name:"), m_nameEdit);
    m_bankCombo = new QComboBox(this);
    m_bankCombo->setObjectName(QStringLiteral("bankCombo"));
    m_bankCombo->addItems(bankEntries());
    form->addRow(tr("Bank:"), m_bankCombo);
    m_bankHint = hintLabel(tr("Bank akan dideteksi otomatis saat EDC pertama terhubung."), this);
    m_bankHint->setObjectName(QStringLiteral("bankHint"));
    form->addRow(m_bankHint);
    m_connectionCombo = new QComboBox(this);
    m_connectionCombo->setObjectName(QStringLiteral("connectionCombo"));
    m_connectionCombo->addItems({tr("Serial"), tr("TCP"), tr("Wireless (BRI)")});
    form->addRow(tr("Connection:"), m_connectionCombo);
    layout->addLayout(form);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("connectionPages"));

    QFormLayout *serial = pageForm(m_pages);
    auto *portRow = new QHBoxLayout;
    m_portCombo = new QComboBox(this);
    m_portCombo->setObjectName(QStringLiteral("portCombo"));
    // Editable, so that a port missing from the list can still be typed or shown. NoInsert keeps
    // typed text out of the list: an entry added that way would have no port data, and shownPort()
    // would return an empty string for it.
    m_portCombo->setEditable(true);
    m_portCombo->setInsertPolicy(QComboBox::NoInsert);
    portRow->addWidget(m_portCombo, 1);
    m_refreshButton = new QPushButton(tr("Refresh"), this);
    m_refreshButton->setObjectName(QStringLiteral("refreshPortsButton"));
    // Push buttons in a QDialog are auto-default, so Enter could press this one. It is switched
    // off here and on the browse and pairing buttons to leave Enter to the button box.
    m_refreshButton->setAutoDefault(false);
    portRow->addWidget(m_refreshButton);
    serial->addRow(tr("Port:"), portRow);
    m_baudCombo = new QComboBox(this);
    m_baudCombo->setObjectName(QStringLiteral("baudCombo"));
    for (int baud : baudEntries())
        m_baudCombo->addItem(QString::number(baud), baud);
    serial->addRow(tr("Baud Rate:"), m_baudCombo);

    QFormLayout *tcp = pageForm(m_pages);
    m_hostEdit = new QLineEdit(this);
    m_hostEdit->setObjectName(QStringLiteral("hostEdit"));
    m_hostEdit->setPlaceholderText(QStringLiteral("192.168.1.100"));
    tcp->addRow(tr("Host:"), m_hostEdit);
    m_tcpPortSpin = new QSpinBox(this);
    m_tcpPortSpin->setObjectName(QStringLiteral("tcpPortSpin"));
    // Also affects loading: a stored port outside this range is clamped on display, which is why
    // m_tcpPortShown exists.
    m_tcpPortSpin->setRange(1, 65535);
    tcp->addRow(tr("Port:"), m_tcpPortSpin);

    QFormLayout *wireless = pageForm(m_pages);
    auto line = [this](const char *name, const QString &placeholder) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    m_wsUrlEdit = line("wsUrlEdit", tr("wss://host:port/api/"));
    wireless->addRow(tr("WS URL:"), m_wsUrlEdit);
    m_apiKeyEdit = line("apiKeyEdit", tr("API key dari penyedia layanan (Base64)"));
    m_apiKeyEdit->setEchoMode(QLineEdit::Password);
    wireless->addRow(tr("API Key:"), m_apiKeyEdit);
    auto *keyRow = new QHBoxLayout;
    m_keyPathEdit = line("privateKeyEdit", tr("Private key PEM terdaftar di penyedia layanan"));
    keyRow->addWidget(m_keyPathEdit, 1);
    m_browseKeyButton = new QPushButton(QStringLiteral("\u2026"), this);
    m_browseKeyButton->setObjectName(QStringLiteral("browseKeyButton"));
    m_browseKeyButton->setFixedWidth(32);
    m_browseKeyButton->setAutoDefault(false);
    keyRow->addWidget(m_browseKeyButton);
    wireless->addRow(tr("Private Key:"), keyRow);
    m_midEdit = line("midEdit", tr("mis. MID0000001"));
    wireless->addRow(tr("MID:"), m_midEdit);
    m_posSerialEdit = line("posSerialEdit", tr("Serial POS ini \u2014 unik per terminal"));
    wireless->addRow(tr("POS Serial:"), m_posSerialEdit);
    m_edcIdEdit = line("edcIdEdit", tr("Serial number di layar EDC"));
    wireless->addRow(tr("EDC ID:"), m_edcIdEdit);
    m_pairButton = new QPushButton(tr("Pairing dengan EDC\u2026"), this);
    m_pairButton->setObjectName(QStringLiteral("pairButton"));
    m_pairButton->setAutoDefault(false);
    wireless->addRow(m_pairButton);
    wireless->addRow(hintLabel(tr("Pairing cukup sekali per EDC (tersimpan di server vendor). Aktifkan mode pairing "
                                  "di device EDC dulu, lalu klik tombol di atas."),
                               this));
    layout->addWidget(m_pages);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);

    populatePorts();
    // Connected before the constructor calls fillFromProfile(), so a stored TCP or wireless type
    // switches the page, and wireless locks the bank, without extra code there.
    connect(m_connectionCombo, &QComboBox::currentIndexChanged, this, &EdcProfileDialog::onConnectionTypeChanged);
    connect(m_bankCombo, &QComboBox::currentTextChanged, this, &EdcProfileDialog::onBankChanged);
    connect(m_refreshButton, &QPushButton::clicked, this, &EdcProfileDialog::onRefreshPortsClicked);
    connect(m_browseKeyButton, &QPushButton::clicked, this, &EdcProfileDialog::onBrowseKeyClicked);
    connect(m_pairButton, &QPushButton::clicked, this, &EdcProfileDialog::onPairClicked);
    connect(buttons, &QDialogButtonBox::accepted, this, &EdcProfileDialog::onAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The bank combo was filled before its signal was connected, so the hint is brought in line
    // with the first entry by hand.
    onBankChanged(m_bankCombo->currentText());
}

// Sets the bank before the connection type. For a wireless profile the change of type then selects
// BRI through onConnectionTypeChanged(); in the opposite order the stored bank would replace that
// choice.
void EdcProfileDialog::fillFromProfile()
{
    m_nameEdit->setText(m_profile.name);
    // A bank stored in another letter case is the same bank: show that entry.
    const int bank = bankEntries().indexOf(m_profile.bank.toUpper());
    m_bankCombo->setCurrentIndex(bank >= 0 ? bank : 0);
    // Serial needs no branch, since the combo already stands on index 0; an unknown type is shown
    // as Serial too.
    if (m_profile.connection == QLatin1String("tcp"))
        m_connectionCombo->setCurrentIndex(TcpPage);
    else if (m_profile.connection == QLatin1String("wireless"))
        m_connectionCombo->setCurrentIndex(WirelessPage);
    showPort(m_profile.port);
    int baud = m_baudCombo->findData(m_profile.baud);
    if (baud < 0) {
        // A speed outside the list stays what it is: OK must not change it unasked.
        int at = 0;
        // Walks past the slower speeds to keep the list sorted: 14400 passes 9600, stops at 19200
        // and is inserted at index 1.
        while (at < m_baudCombo->count() && m_baudCombo->itemData(at).toInt() < m_profile.baud)
            ++at;
        m_baudCombo->insertItem(at, QString::number(m_profile.baud), m_profile.baud);
        baud = at;
    }
    m_baudCombo->setCurrentIndex(baud);
    m_hostEdit->setText(m_profile.tcp_host);
    m_tcpPortSpin->setValue(m_profile.tcp_port);
    // Remembers the number after clamping. A stored 0 is shown as 1; if the box still says 1 on
    // OK, onAccept() leaves the 0 alone, while a change to 9100 is stored.
    m_tcpPortShown = m_tcpPortSpin->value();
    m_wsUrlEdit->setText(m_profile.ws_url);
    m_apiKeyEdit->setText(m_profile.api_key);
    m_keyPathEdit->setText(m_profile.private_key_path);
    m_midEdit->setText(m_profile.mid);
    m_posSerialEdit->setText(m_profile.pos_serial);
    m_edcIdEdit->setText(m_profile.edc_id);
}

// Wireless works with BRI alone, so the bank is set and locked there. Going back to Serial or TCP
// unlocks the combo but leaves BRI selected; the earlier bank is not restored.
void EdcProfileDialog::onConnectionTypeChanged(int index)
{
    m_pages->setCurrentIndex(index);
    if (index == WirelessPage) {
        m_bankCombo->setCurrentIndex(bankEntries().indexOf(QStringLiteral("BRI")));
        m_bankCombo->setEnabled(false);
    } else {
        m_bankCombo->setEnabled(true);
    }
}

void EdcProfileDialog::onBankChanged(const QString &bank)
{
    m_bankHint->setVisible(bank.toUpper() == QLatin1String("AUTO"));
}

void EdcProfileDialog::populatePorts()
{
    // Read before clear(), because refilling changes what the field shows. On the first call it is
    // empty, and the combo keeps its own first choice.
    const QString shown = m_portCombo->currentText();
    m_portCombo->clear();
    // The entry shows name and description but carries the bare name as data, e.g. "COM3 - USB
    // Serial" with COM3. Passing both strings to one arg() call fills the markers in a single
    // pass, so a percent sign in a name is not taken for a marker.
    for (const EcrLib::SerialPortListing &port : EcrLib::SerialPortLister::ports())
        m_portCombo->addItem(QStringLiteral("%1 - %2").arg(port.name, port.description), port.name);
    if (!shown.isEmpty()) {
        const int index = m_portCombo->findText(shown, Qt::MatchExactly);
        if (index >= 0)
            m_portCombo->setCurrentIndex(index);
        else
            m_portCombo->setEditText(shown);
    }
}

void EdcProfileDialog::onRefreshPortsClicked() { populatePorts(); }

// Searches the entry data, so COM3 selects its described entry. A port that is not listed, say of
// an unplugged device, goes into the field as plain text and shownPort() can read it back.
void EdcProfileDialog::showPort(const QString &port)
{
    const int index = m_portCombo->findData(port);
    if (index >= 0)
        m_portCombo->setCurrentIndex(index);
    else
        m_portCombo->setEditText(port);
}

QString EdcProfileDialog::shownPort() const
{
    // Goes by the text and not by currentIndex(): typing in an editable combo can leave the index
    // on the earlier entry, whose port would then be returned instead of the typed one.
    const QString text = m_portCombo->currentText();
    const int index = m_portCombo->findText(text, Qt::MatchExactly);
    if (index >= 0)
        return m_portCombo->itemData(index).toString();
    return text.trimmed();
}

void EdcProfileDialog::onBrowseKeyClicked()
{
    const QString path = FileChooser::openFile(this, tr("Pilih private key PEM"), m_keyPathEdit->text(),
                                               tr("PEM files (*.pem *.key);;All files (*)"));
    // An empty path means that nothing was chosen, and the field keeps its text.
    if (!path.isEmpty())
        m_keyPathEdit->setText(path);
}

// Checks and trims the fields itself, since pairing can be started before OK has validated
// anything. The API key is not among the required values.
void EdcProfileDialog::onPairClicked()
{
    PairingRequest request;
    request.wsUrl = m_wsUrlEdit->text().trimmed();
    request.mid = m_midEdit->text().trimmed();
    const QString posSerial = m_posSerialEdit->text().trimmed();
    request.edcId = m_edcIdEdit->text().trimmed();
    request.privateKeyPath = m_keyPathEdit->text().trimmed();
    if (request.wsUrl.isEmpty() || request.mid.isEmpty() || posSerial.isEmpty() || request.edcId.isEmpty()
        || request.privateKeyPath.isEmpty()) {
        PlainMessageBox::warning(this, tr("Pairing"), tr("Lengkapi WS URL, MID, POS Serial, EDC ID, dan Private Key dulu."));
        return;
    }
    request.apiKey = m_apiKeyEdit->text().trimmed();
    // With MID0000001 and a serial of POS01 this gives MID0000001POS01, without a separator.
    request.posId = request.mid + posSerial;
    // The unique_ptr deletes the dialog as soon as exec() is over instead of leaving it to the
    // parent; a deleted child removes itself from its parent, so it is not freed twice. A factory
    // may return null, and then nothing opens.
    std::unique_ptr<QDialog> pairing(pairFactory() ? pairFactory()(request, this)
                                                   : new BriWirelessPairDialog(request.wsUrl, request.apiKey,
                                                                               request.privateKeyPath, request.posId,
                                                                               request.mid, request.edcId, this));
    if (pairing)
        pairing->exec();
}

// All checks come before the first write to m_profile, so a refusal leaves the profile as it was.
// Only the chosen connection's fields are checked, but those of all three pages are stored, which
// keeps the TCP settings of a profile switched to serial.
void EdcProfileDialog::onAccept()
{
    const QString title = tr("Validation Error");
    const QString name = m_nameEdit->text().trimmed();
    if (name.isEmpty()) {
        PlainMessageBox::warning(this, title, tr("Name is required"));
        return;
    }
    const int connection = m_connectionCombo->currentIndex();
    const QString keyPath = m_keyPathEdit->text().trimmed();
    if (connection == SerialPage && shownPort().isEmpty()) {
        PlainMessageBox::warning(this, title, tr("Serial port is required"));
        return;
    }
    if (connection == TcpPage && m_hostEdit->text().trimmed().isEmpty()) {
        PlainMessageBox::warning(this, title, tr("TCP host is required"));
        return;
    }
    if (connection == WirelessPage) {
        if (m_wsUrlEdit->text().trimmed().isEmpty() || m_midEdit->text().trimmed().isEmpty()
            || m_posSerialEdit->text().trimmed().isEmpty() || m_edcIdEdit->text().trimmed().isEmpty()
            || keyPath.isEmpty()) {
            PlainMessageBox::warning(this, title, tr("WS URL, MID, POS Serial, EDC ID, dan Private Key wajib diisi"));
            return;
        }
        // Asks only whether the path exists; the key itself is not read here.
        if (!QFileInfo::exists(keyPath)) {
            PlainMessageBox::warning(this, title, tr("File private key tidak ditemukan: %1").arg(keyPath));
            return;
        }
    }

    // Filled only when empty, so an edited profile keeps the id it came with.
    if (m_profile.id.isEmpty())
        m_profile.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_profile.name = name;
    m_profile.bank = m_bankCombo->currentText();
    static const char *const connections[] = {"serial", "tcp", "wireless"};
    // The combo index selects the stored word, 2 giving "wireless". An index of -1, meaning no
    // current entry, is stored as serial.
    m_profile.connection = QLatin1String(connections[connection < 0 ? 0 : connection]);
    m_profile.port = shownPort();
    m_profile.baud = m_baudCombo->currentData().toInt();
    m_profile.tcp_host = m_hostEdit->text().trimmed();
    // A stored port the spin box cannot show (the 0 of a serial profile) stays unless edited.
    if (!m_editMode || m_tcpPortSpin->value() != m_tcpPortShown)
        m_profile.tcp_port = m_tcpPortSpin->value();
    m_profile.ws_url = m_wsUrlEdit->text().trimmed();
    m_profile.api_key = m_apiKeyEdit->text().trimmed();
    m_profile.private_key_path = keyPath;
    m_profile.mid = m_midEdit->text().trimmed();
    m_profile.pos_serial = m_posSerialEdit->text().trimmed();
    m_profile.edc_id = m_edcIdEdit->text().trimmed();
    // Must come last: it ends exec(), after which the caller reads profile().
    accept();
}

} // namespace Tillora::UI::Widgets
