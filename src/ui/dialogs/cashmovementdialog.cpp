/*
 * Records one cash movement for an open session and keeps an unanswered request from being booked
 * twice. A submit checks the amount, locks the form and sends through the dialog's own API
 * service; the answer comes back as a signal to the success or the failure handler, and both
 * unlock the form. A failure of unknown outcome sets m_unanswered, which makes the next submit
 * search the session's recorded movements before it sends. A movement found that way takes the
 * same path as a fresh answer: print, confirm, accept.
 */
#include "ui/dialogs/cashmovementdialog.h"

#include "config/configmanager.h"
#include "models/session.h"
#include "network/apiclient.h"
#include "network/httpclient.h"
#include "services/print/printservice.h"
#include "services/session/sessionapiservice.h"
#include "ui/common/currencyspinbox.h"
#include "ui/common/stylemanager.h"
#include "utils/logger.h"
#include "ui/common/plainmessagebox.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace Tillora::UI::Dialogs {

using Services::Session::SessionApiService;
using Utils::Logger;

// Dropping the milliseconds of the opening time lets a movement from the opening second still
// count as later. Opened at 10:00:05.700, m_openedAt holds 10:00:05, so a record stamped 10:00:05
// is not skipped as older by findUnansweredMovement().
CashMovementDialog::CashMovementDialog(int sessionId, const QString &movementType, QWidget *parent)
    : QDialog(parent)
    , m_sessionId(sessionId)
    , m_movementType(movementType)
    // The middleware stamps whole seconds.
    , m_openedAt(QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()))
{
    // The order matters: setupConnections() uses both the session service from setupServices() and
    // the buttons from setupUI(), so it has to come last.
    setupServices();
    setupUI();
    setupConnections();
}

// The comparison is exact, so "IN" counts as cash out. It picks just the wording and icons; the
// raw m_movementType is what gets sent and later compared with the recorded type.
bool CashMovementDialog::isCashIn() const
{
    return m_movementType == QLatin1String("in");
}

// Serves twice: as the text the reason field starts with, and as the fallback when the cashier
// leaves that field blank.
QString CashMovementDialog::defaultReason() const
{
    return isCashIn() ? tr("Setoran Kasir") : tr("Pengeluaran Kas");
}

double CashMovementDialog::amount() const
{
    return m_amountEdit ? m_amountEdit->value() : 0.0;
}

// Gives the field as it stands. The reason that is sent can differ, because onSubmitClicked()
// trims it and replaces a blank one.
QString CashMovementDialog::reason() const
{
    return m_reasonEdit ? m_reasonEdit->text() : QString();
}

// Built from the bottom up, since each layer takes the earlier ones as arguments. The objects
// created here have the dialog as parent and are destroyed with it, while the configuration comes
// from the shared instance.
void CashMovementDialog::setupServices()
{
    m_configManager = Config::ConfigManager::instance();
    m_httpClient = new Network::Http::HttpClient(this);
    m_apiClient = new Network::Api::ApiClient(m_httpClient, this);
    m_sessionApiService = new SessionApiService(m_apiClient, m_httpClient, m_configManager, this);
    m_printService = new Services::Print::PrintService(this);
}

void CashMovementDialog::setupUI()
{
    const QString title = isCashIn() ? tr("Cash In") : tr("Cash Out");
    setWindowTitle(title);
    setModal(true);
    setMinimumSize(460, 340);
    setStyleSheet(StyleManager::getDialogStyle());

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(StyleManager::getSpacingLarge());
    layout->setContentsMargins(StyleManager::getStandardMargins());

    QLabel *heading = StyleManager::createLabel(
        title.toUpper(), isCashIn() ? QStringLiteral("solid arrow-down") : QStringLiteral("solid arrow-up"), false, this);
    heading->setStyleSheet(
        QStringLiteral("QLabel {  font-size: 18px;  font-weight: 700;  color: %1;}").arg(QStringLiteral("#212121")));
    // When the heading carries an icon, the label sits in a container widget stored in this
    // property, and the container must go into the layout in its place. Without the property the
    // value is null and the label itself is added.
    auto *container = heading->property("_iconContainer").value<QWidget *>();
    layout->addWidget(container ? container : heading);
    layout->addWidget(StyleManager::createHelperText(isCashIn() ? tr("Tambah dana ke kasir dan simpan keterangan.")
                                                                : tr("Keluarkan dana dari kasir dan simpan keterangan."),
                                                     this));

    auto *form = new QFrame(this);
    form->setObjectName(QStringLiteral("cashMovementForm"));
    form->setStyleSheet(QStringLiteral("QFrame#cashMovementForm {  background: %1;  border: 1px solid %2;  border-radius: 6px;}")
                            .arg(QStringLiteral("#FFFFFF"), QStringLiteral("#E0E0E0")));
    auto *grid = new QGridLayout(form);
    grid->setContentsMargins(16, 14, 16, 14);
    grid->setSpacing(10);
    grid->setColumnStretch(1, 1);
    const QString labelStyle =
        QStringLiteral("QLabel {  font-size: 12px;  font-weight: 600;  color: %1;}").arg(QStringLiteral("#757575"));
    auto *amountLabel = new QLabel(tr("Jumlah"), form);
    amountLabel->setStyleSheet(labelStyle);
    m_amountEdit = new Widgets::CurrencySpinBox(form);
    m_amountEdit->setObjectName(QStringLiteral("amountEdit"));
    m_amountEdit->setRange(0, 999999999.99);
    m_amountEdit->setValue(0);
    m_amountEdit->setPrefix(QStringLiteral("Rp "));
    m_amountEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_amountEdit->setStyleSheet(StyleManager::getInputFieldStyle());
    m_amountEdit->setFixedHeight(36);
    amountLabel->setBuddy(m_amountEdit);
    grid->addWidget(amountLabel, 0, 0);
    grid->addWidget(m_amountEdit, 0, 1);
    auto *reasonLabel = new QLabel(tr("Keterangan"), form);
    reasonLabel->setStyleSheet(labelStyle);
    m_reasonEdit = new QLineEdit(defaultReason(), form);
    m_reasonEdit->setObjectName(QStringLiteral("reasonEdit"));
    m_reasonEdit->setPlaceholderText(isCashIn() ? tr("Contoh: Setoran awal shift") : tr("Contoh: Pengeluaran operasional"));
    m_reasonEdit->setStyleSheet(StyleManager::getInputFieldStyle());
    m_reasonEdit->setFixedHeight(36);
    reasonLabel->setBuddy(m_reasonEdit);
    grid->addWidget(reasonLabel, 1, 0);
    grid->addWidget(m_reasonEdit, 1, 1);
    layout->addWidget(form);

    m_errorLabel = StyleManager::createErrorBox(this);
    layout->addWidget(m_errorLabel);

    m_progressBar = StyleManager::createProgressBar(this);
    m_progressBar->hide();
    layout->addWidget(m_progressBar);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    m_cancelButton =
        StyleManager::createSecondaryButton(tr("Cancel (Esc)"), StyleManager::icon(QStringLiteral("solid times")), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setMinimumWidth(140);
    // Without auto-default, focus on Cancel does not turn it into the dialog's default button;
    // that role stays with the submit button.
    m_cancelButton->setAutoDefault(false);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    m_submitButton = StyleManager::createPrimaryButton(title + QStringLiteral(" (Enter)"),
                                                       StyleManager::icon(QStringLiteral("solid check-circle")), this);
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setMinimumWidth(180);
    m_submitButton->setDefault(true);
    m_submitButton->setAutoDefault(true);
    buttons->addWidget(m_submitButton);
    layout->addLayout(buttons);

    setTabOrder(m_amountEdit, m_reasonEdit);
    setTabOrder(m_reasonEdit, m_cancelButton);
    setTabOrder(m_cancelButton, m_submitButton);
    // The amount starts focused and selected so that the first digit typed replaces the 0 instead
    // of being added next to it.
    m_amountEdit->setFocus(Qt::OtherFocusReason);
    m_amountEdit->selectAll();
}

// These connections last as long as the dialog and carry the result of each send. The lookup in
// findUnansweredMovement() listens to two other signals, and just for the length of its call.
void CashMovementDialog::setupConnections()
{
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submitButton, &QPushButton::clicked, this, &CashMovementDialog::onSubmitClicked);
    connect(m_sessionApiService, &SessionApiService::cashMovementCreated, this, &CashMovementDialog::onCashMovementCreated);
    connect(m_sessionApiService, &SessionApiService::cashMovementCreateFailed, this,
            &CashMovementDialog::onCashMovementFailed);
}

// Enter is handled here and not passed on, so QDialog does not also click the default button.
// While a request runs it is still consumed, but has no effect.
void CashMovementDialog::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!m_busy)
            onSubmitClicked();
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape) {
        reject();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CashMovementDialog::onSubmitClicked()
{
    if (m_busy)
        return;
    clearError();
    m_amountEdit->interpretText(); // digits typed just before Enter count
    const double value = amount();
    QString text = m_reasonEdit->text().trimmed();
    // Refuses 0, the field's minimum and starting value; written as a negation, the test would
    // also refuse a value that is not a number.
    if (!(value > 0)) {
        setError(tr("Jumlah harus lebih besar dari 0"));
        return;
    }
    // The fallback is applied before the lookup and the send, so both work with the same text. The
    // field itself stays blank.
    if (text.isEmpty())
        text = defaultReason();

    // The dialog may be destroyed while the lookup below waits for its answer. The guard then
    // turns null, and no member may be touched any more.
    QPointer<CashMovementDialog> guard(this);
    setLoading(true);
    // The lookup compares the values about to be sent now, not a stored copy of the earlier send.
    if (m_unanswered) {
        QVariantMap recorded;
        QString error;
        const bool found = findUnansweredMovement(value, text, &recorded, &error);
        if (!guard)
            return;
        // An error means it is still unknown whether the cash was recorded, so nothing is sent and
        // m_unanswered stays set for the next try. The form is unlocked before the focus call
        // because a disabled field cannot take focus.
        if (!error.isEmpty()) {
            setLoading(false);
            setError(error);
            m_amountEdit->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (found) {
            Logger::instance()->info(
                QStringLiteral("CashMovementDialog: movement %1 was recorded before its answer was lost; not sent again")
                    .arg(recorded.value(QStringLiteral("id")).toInt()));
            m_unanswered = false;
            onCashMovementCreated(recorded);
            return;
        }
    }
    // The form stays locked after this call until one of the two result handlers runs
    // setLoading(false).
    m_sessionApiService->createCashMovement(m_sessionId, m_movementType, value, text);
}

// Has three results: true with *found filled when a match exists, false with *error untouched when
// the list holds none, and false with *error set when the list could not be read. The caller may
// send again only in the second case.
bool CashMovementDialog::findUnansweredMovement(double value, const QString &text, QVariantMap *found, QString *error)
{
    QVariantList movements;
    bool loaded = false;
    QString failure;
    QMetaObject::Connection ok = connect(m_sessionApiService, &SessionApiService::cashMovementsLoaded, this,
                                         [&](const QVariantList &list) {
                                             movements = list;
                                             loaded = true;
                                         });
    QMetaObject::Connection failed = connect(m_sessionApiService, &SessionApiService::cashMovementsLoadFailed, this,
                                             [&](const QString &message) { failure = message; });
    // Only signals emitted before this call returns are seen. Both lambdas write to local
    // variables by reference, so they must be disconnected before the function ends.
    m_sessionApiService->getCashMovements(m_sessionId);
    disconnect(ok);
    disconnect(failed);
    // The flag tells a failed load from an empty list. An empty list is a real answer, meaning
    // that nothing was recorded, and lets the caller send.
    if (!loaded) {
        Logger::instance()->warning(
            QStringLiteral("CashMovementDialog: cannot check for the unanswered movement: %1").arg(failure));
        *error = tr("Cash movement sebelumnya belum terjawab dan belum bisa diperiksa (%1). Coba lagi.").arg(failure);
        return false;
    }
    for (const QVariant &entry : std::as_const(movements)) {
        const QVariantMap m = entry.toMap();
        const int id = m.value(QStringLiteral("id")).toInt();
        const QDateTime created = Models::Session::parseDateTime(m.value(QStringLiteral("created_at")).toString());
        // Skips movements this dialog has already counted, those from before it opened, and those
        // whose time cannot be read and so cannot be placed after the opening.
        if (m_claimedIds.contains(id) || !created.isValid() || created < m_openedAt)
            continue;
        // Amounts are compared with a tolerance because they are doubles: for 50000, a recorded
        // 50000.004 matches and 50000.01 does not. Type and reason must be identical.
        if (m.value(QStringLiteral("type")).toString() != m_movementType
            || std::fabs(m.value(QStringLiteral("amount")).toDouble() - value) >= 0.005
            || m.value(QStringLiteral("reason")).toString() != text)
            continue;
        // The first match in list order wins and is claimed at once, so a later lookup cannot take
        // the same record for another movement.
        m_claimedIds.insert(id);
        *found = m;
        return true;
    }
    return false;
}

// Reached from the service's signal and directly from onSubmitClicked() with a movement found by
// the lookup, so it relies just on fields that both maps carry: id, receipt_number, amount and
// reason.
void CashMovementDialog::onCashMovementCreated(const QVariantMap &response)
{
    setLoading(false);
    if (response.isEmpty()) {
        setError(tr("Gagal membuat cash movement"));
        return;
    }
    m_unanswered = false;
    m_claimedIds.insert(response.value(QStringLiteral("id")).toInt());
    m_receiptNumber = response.value(QStringLiteral("receipt_number")).toString();
    // The cash is already recorded at this point, so a printing exception is logged and the
    // success path goes on. Letting it escape would leave the dialog open and invite a second
    // send.
    if (m_printService) {
        try {
            m_printService->printCashMovementReceipt(m_receiptNumber, m_movementType,
                                                     response.value(QStringLiteral("amount"), 0.0).toDouble(),
                                                     response.value(QStringLiteral("reason")).toString(),
                                                     isCashIn() ? tr("Kas Masuk") : tr("Kas Keluar"));
        } catch (const std::exception &e) {
            Logger::instance()->warning(
                QStringLiteral("Failed to print cash movement receipt: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // The dialog may be gone by the time the message box is closed, hence the check before
    // accept().
    QPointer<CashMovementDialog> guard(this);
    PlainMessageBox::information(this, tr("Success"),
                             tr("Cash %1 successful\nReceipt: %2")
                                 .arg(isCashIn() ? tr("In") : tr("Out"), m_receiptNumber));
    if (guard)
        accept();
}

void CashMovementDialog::onCashMovementFailed(const QString &error)
{
    using Outcome = SessionApiService::MovementOutcome;
    // The signal brings just the message text; how far the request got has to be asked of the
    // service.
    const Outcome outcome = m_sessionApiService->lastCashMovementOutcome();
    setLoading(false);
    if (outcome == Outcome::LoginRefused) {
        // Nothing was recorded; the screen that opened the dialog names the cause once.
        Logger::instance()->warning(QStringLiteral("CashMovementDialog: the middleware refused the login (%1)").arg(error));
        // Emitted before reject(), so a directly connected opener learns the cause before exec()
        // returns.
        emit loginRefused(error);
        reject();
        return;
    }
    // Only the middleware's own refusal says nothing was recorded; after any other failure the next
    // send first looks for the movement among the session's.
    if (outcome == Outcome::Unsettled)
        m_unanswered = true;
    else if (outcome == Outcome::Refused)
        m_unanswered = false;
    // Tests the flag, not this outcome: any outcome other than the two above leaves the flag
    // alone, so a doubt from an earlier send keeps its warning on screen.
    setError(m_unanswered ? tr("%1\nHasilnya belum diketahui: server mungkin sudah mencatatnya. Kirim lagi akan "
                               "memeriksa dulu, tidak mencatat dua kali.")
                                .arg(error)
                          : error);
    m_amountEdit->setFocus(Qt::OtherFocusReason);
}

// m_busy is what stops a second submit, because Enter reaches onSubmitClicked() without the
// button. Disabling the amount field also takes its focus away, which is why the failure paths
// give it back after unlocking.
void CashMovementDialog::setLoading(bool loading)
{
    m_busy = loading;
    m_submitButton->setEnabled(!loading);
    m_cancelButton->setEnabled(!loading);
    m_amountEdit->setEnabled(!loading);
    m_reasonEdit->setEnabled(!loading);
    if (loading) {
        m_progressBar->setValue(0);
        m_progressBar->show();
    } else {
        m_progressBar->hide();
    }
}

void CashMovementDialog::setError(const QString &text)
{
    m_errorLabel->setText(text);
    m_errorLabel->show();
}

void CashMovementDialog::clearError()
{
    m_errorLabel->hide();
    m_errorLabel->clear();
}

} // namespace Tillora::UI::Dialogs
