/*
 * Connects to the pairing service as soon as the dialog is built, then moves on as the client's
 * signals arrive. connected leads to registerPos(), registrationDone unlocks the code field and
 * the button, a submitted code goes out through submitPairCode(), and pairingComplete ends the
 * dialog with accept(). The button doubles as the guard against a second submission while an
 * answer is pending; a server error or a new registration turns it back on. Nothing is opened when
 * the signing key cannot be read.
 */
#include "ui/widgets/briwirelesspairdialog.h"

#include "ecrlib/bri/briwirelessclient.h"
#include "ecrlib/ecrsignature.h"
#include "ui/common/plainmessagebox.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTime>
#include <QVBoxLayout>

namespace Tillora::UI::Widgets {

BriWirelessPairDialog::BriWirelessPairDialog(const QString &wsUrl, const QString &apiKey,
                                             const QString &privateKeyPath, const QString &posId, const QString &mid,
                                             const QString &edcId, QWidget *parent)
    : QDialog(parent)
    , m_client(new EcrLib::Bri::BriWirelessClient(this))
    , m_posId(posId)
    , m_mid(mid)
    , m_edcId(edcId)
{
    setWindowTitle(tr("Pairing EDC BRI Wireless"));
    setMinimumWidth(460);

    auto *layout = new QVBoxLayout(this);
    auto *instructions = new QLabel(tr("1. Aktifkan mode pairing di device EDC (menu Pair Device).") + QLatin1Char('\n')
                                        + tr("2. EDC menampilkan 6-digit pairing code (berlaku 60 detik).")
                                        + QLatin1Char('\n') + tr("3. Masukkan code di bawah lalu klik Pair."),
                                    this);
    instructions->setWordWrap(true);
    layout->addWidget(instructions);

    auto *form = new QFormLayout;
    m_status = new QLabel(tr("Menghubungkan…"), this);
    m_status->setObjectName(QStringLiteral("pairStatus"));
    form->addRow(tr("Status:"), m_status);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("pairCode"));
    m_code->setPlaceholderText(tr("6-digit code dari layar EDC"));
    // The validator lets a shorter run of digits stand as unfinished input: it keeps out letters
    // and a seventh digit, but not a click on Pair with "123", which is why onSubmitClicked()
    // checks the length.
    m_code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{6}")), m_code));
    m_code->setEnabled(false);
    form->addRow(tr("Pairing code:"), m_code);
    layout->addLayout(form);

    m_pair = new QPushButton(tr("Pair"), this);
    m_pair->setObjectName(QStringLiteral("pairButton"));
    m_pair->setEnabled(false);
    m_pair->setAutoDefault(true);
    m_pair->setDefault(true);
    layout->addWidget(m_pair);

    // Plain text: what the service sends is shown, never interpreted.
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("pairLog"));
    m_log->setReadOnly(true);
    m_log->setMaximumHeight(140);
    m_log->setStyleSheet(QStringLiteral("font-family: Menlo, monospace; font-size: 11px;"));
    layout->addWidget(m_log);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Otherwise Close would become the default button on taking focus, and Enter would go to it
    // instead of Pair.
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_client, &EcrLib::WebSocketEcrClient::connected, this, &BriWirelessPairDialog::onWsConnected);
    connect(m_client, &EcrLib::Bri::BriWirelessClient::registrationDone, this, &BriWirelessPairDialog::onRegistrationDone);
    connect(m_client, &EcrLib::Bri::BriWirelessClient::pairingComplete, this, &BriWirelessPairDialog::onPairingComplete);
    connect(m_client, &EcrLib::Bri::BriWirelessClient::serverError, this, &BriWirelessPairDialog::onServerError);
    connect(m_client, &EcrLib::WebSocketEcrClient::errorOccurred, this, &BriWirelessPairDialog::onErrorOccurred);
    connect(m_pair, &QPushButton::clicked, this, &BriWirelessPairDialog::onSubmitClicked);
    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        if (m_pair->isEnabled())
            onSubmitClicked();
    });

    QString why;
    QByteArray pem = EcrLib::EcrSignature::readSigningKey(privateKeyPath, &why);
    // Without a key no connection is tried: the field and the button stay off, the log holds the
    // reason, and closing the dialog is all that remains.
    if (pem.isEmpty()) {
        m_status->setText(tr("Private key tidak terbaca"));
        appendLog(tr("Gagal membaca %1").arg(privateKeyPath));
        appendLog(why);
        return;
    }
    appendLog(tr("Menghubungkan ke %1").arg(wsUrl));
    m_client->open(wsUrl, apiKey, pem);
    // Comes after open(), which needs the key. QByteArray detaches before a write, so this zeroes
    // the local bytes and leaves any copy the client holds intact.
    pem.fill('\0');
}

BriWirelessPairDialog::~BriWirelessPairDialog() = default;

void BriWirelessPairDialog::appendLog(const QString &text)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside a message from the
    // service stays as text.
    m_log->appendPlainText(QStringLiteral("[%1] %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), text));
}

// Runs on each connected signal, so a link that was re-established registers the POS again with
// the ids kept from the constructor.
void BriWirelessPairDialog::onWsConnected()
{
    appendLog(tr("Terhubung — registrasi POS %1").arg(m_posId));
    m_status->setText(tr("Registrasi POS…"));
    m_client->registerPos(m_posId, m_mid);
}

void BriWirelessPairDialog::onRegistrationDone(const QString &, const QJsonObject &)
{
    appendLog(tr("POS terdaftar. Aktifkan pairing di EDC, lalu masukkan code."));
    m_status->setText(tr("Siap — menunggu pairing code dari EDC"));
    m_code->setEnabled(true);
    m_pair->setEnabled(true);
    // A disabled widget refuses focus, so this has to follow setEnabled(true).
    m_code->setFocus();
}

void BriWirelessPairDialog::onSubmitClicked()
{
    const QString code = m_code->text().trimmed();
    if (code.size() != 6) {
        PlainMessageBox::warning(this, tr("Pairing"), tr("Code harus 6 digit."));
        return;
    }
    appendLog(tr("PAIR_POS edc_id=%1 code=%2").arg(m_edcId, code));
    m_status->setText(tr("Mengirim pairing code…"));
    // Enter in the field also reaches the dialog, which clicks its default button; with Pair
    // already off by then, the code goes out once.
    m_pair->setEnabled(false);
    m_client->submitPairCode(m_edcId, code);
}

void BriWirelessPairDialog::onPairingComplete(const QString &, const QJsonObject &data)
{
    appendLog(QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
    m_status->setText(tr("✔ PAIRED — tersimpan permanen di server vendor"));
    m_status->setStyleSheet(QStringLiteral("color: #008800; font-weight: bold;"));
    PlainMessageBox::information(this, tr("Pairing"),
                             tr("Pairing berhasil. EDC %1 siap dipakai — tidak perlu pairing ulang.").arg(m_edcId));
    accept();
}

// Undoes the lock set on submission, so that another code can be sent without a new registration.
void BriWirelessPairDialog::onServerError(const QString &, const QString &message)
{
    appendLog(tr("SERVER ERROR: %1").arg(message));
    m_status->setText(tr("Gagal — cek log"));
    m_pair->setEnabled(true);
}

// These errors only reach the log; the status text and the button stay as they were until another
// signal arrives.
void BriWirelessPairDialog::onErrorOccurred(const QString &error) { appendLog(error); }

} // namespace Tillora::UI::Widgets
