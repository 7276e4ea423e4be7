/*
 * Asks for a manager's user name and password and hands back the verified name. Control starts in
 * requestApproval, which goes to an installed approver or else runs one modal dialog until it
 * closes. Approve passes the input to the verification service, whose signals lead to a success
 * handler that accepts the dialog or a failure handler that does not close it, so another try is
 * possible. The flags m_verifying and m_cancelled settle the race between a cancel and a late
 * success.
 */
#include "ui/dialogs/managerapprovaldialog.h"

#include "network/apiclient.h"
#include "network/httpclient.h"
#include "services/auth/managerverificationservice.h"
#include "ui/common/stylemanager.h"
#include "utils/logger.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tillora::UI::Dialogs {

using Utils::Logger;

ManagerApprovalDialog::Approver ManagerApprovalDialog::s_approver;

// The widgets are built before the services, so the two result handlers have their labels and
// fields from the start. The HTTP client, the API client and the verification service are children
// of the dialog and die with it.
ManagerApprovalDialog::ManagerApprovalDialog(const QString &reason, QWidget *parent)
    : QDialog(parent)
    , m_approvalReason(reason)
{
    setupUI();
    m_httpClient = new Network::Http::HttpClient(this);
    m_apiClient = new Network::Api::ApiClient(m_httpClient, this);
    m_verificationService = new Services::Auth::ManagerVerificationService(m_apiClient, this);
    connect(m_verificationService, &Services::Auth::ManagerVerificationService::verificationSuccess, this,
            &ManagerApprovalDialog::onVerificationSuccess);
    connect(m_verificationService, &Services::Auth::ManagerVerificationService::verificationFailed, this,
            &ManagerApprovalDialog::onVerificationFailed);
}

void ManagerApprovalDialog::setApprover(Approver approver)
{
    // Static, so one approver serves every later requestApproval call in the process until it is
    // replaced.
    s_approver = std::move(approver);
}

bool ManagerApprovalDialog::requestApproval(const QString &reason, QString &managerName, QWidget *parent)
{
    if (s_approver)
        return s_approver(reason, managerName, parent);
    return runDialog(reason, managerName, parent);
}

bool ManagerApprovalDialog::runDialog(const QString &reason, QString &managerName, QWidget *parent)
{
    // A parent that is destroyed while exec() runs its event loop takes this dialog with it. The
    // QPointer then turns null, where a plain pointer would dangle in the lines below.
    QPointer<ManagerApprovalDialog> dialog = new ManagerApprovalDialog(reason, parent);
    const int result = dialog->exec();
    if (!dialog)
        return false; // the parent went away meanwhile
    // Three conditions must hold, so that Accepted alone is not enough: m_approved is set just by
    // the success handler, and m_cancelled vetoes an answer that came after a cancel.
    const bool approved = result == QDialog::Accepted && dialog->m_approved && !dialog->m_cancelled;
    if (approved)
        managerName = dialog->m_managerName;
    // The name is copied out before this delete, since it lives in the dialog.
    delete dialog;
    return approved;
}

void ManagerApprovalDialog::setupUI()
{
    setObjectName(QStringLiteral("ManagerApprovalDialog"));
    setWindowTitle(tr("Manager Approval Required"));
    setModal(true);
    setMinimumWidth(450);
    setStyleSheet(StyleManager::getDialogStyle());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(StyleManager::getStandardMargins());
    layout->setSpacing(StyleManager::getSpacingLarge());

    auto *iconLabel = new QLabel(this);
    iconLabel->setPixmap(StyleManager::icon(QStringLiteral("solid user-shield")).pixmap(64, 64));
    iconLabel->setAlignment(Qt::AlignCenter);
    iconLabel->setStyleSheet(QStringLiteral("QLabel { margin: 10px; }"));
    layout->addWidget(iconLabel);

    auto *title = new QLabel(tr("Manager Approval Required"), this);
    QFont titleFont = title->font();
    titleFont.setPointSize(16);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(QStringLiteral("#212121")));
    layout->addWidget(title);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(StyleManager::getDividerStyle());
    divider->setFixedHeight(2);
    layout->addWidget(divider);

    auto *reasonBlock = new QVBoxLayout();
    reasonBlock->setContentsMargins(0, 0, 0, 0);
    reasonBlock->setSpacing(4);
    auto *reasonCaption = new QLabel(tr("Reason:"), this);
    reasonCaption->setStyleSheet(StyleManager::getLabelStyle() + QStringLiteral(" QLabel { font-weight: 700; }"));
    reasonBlock->addWidget(reasonCaption);
    m_reasonLabel = new QLabel(m_approvalReason, this);
    m_reasonLabel->setObjectName(QStringLiteral("reasonLabel"));
    m_reasonLabel->setWordWrap(true);
    m_reasonLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 14px; padding: 8px; background-color: %2;"
                                                " border: 1px solid %3; border-radius: 4px; }")
                                     .arg(QStringLiteral("#212121"), QStringLiteral("#FAFAFA"), QStringLiteral("#E0E0E0")));
    reasonBlock->addWidget(m_reasonLabel);
    layout->addLayout(reasonBlock);
    layout->addSpacing(8);

    layout->addWidget(StyleManager::createInputField(tr("Username"), true, QStringLiteral("solid user"), this, &m_usernameEdit));
    m_usernameEdit->setObjectName(QStringLiteral("usernameEdit"));
    m_usernameEdit->setPlaceholderText(tr("Enter manager username"));
    layout->addWidget(StyleManager::createInputField(tr("Password"), true, QStringLiteral("solid key"), this, &m_passwordEdit));
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setPlaceholderText(tr("Enter manager password"));

    m_errorLabel = StyleManager::createErrorBox(this);
    layout->addWidget(m_errorLabel);

    layout->addStretch();
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch();
    m_cancelButton = StyleManager::createSecondaryButton(tr("Cancel (Esc)"), StyleManager::icon(QStringLiteral("solid times")), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setMinimumWidth(120);
    // An auto-default button becomes the dialog's default when it gains focus. Turning that off
    // here keeps the default with Approve.
    m_cancelButton->setAutoDefault(false);
    buttons->addWidget(m_cancelButton);
    m_approveButton = StyleManager::createPrimaryButton(tr("Approve (Enter)"), StyleManager::icon(QStringLiteral("solid check")), this);
    m_approveButton->setObjectName(QStringLiteral("approveButton"));
    m_approveButton->setMinimumWidth(120);
    m_approveButton->setDefault(true);
    m_approveButton->setAutoDefault(true);
    buttons->addWidget(m_approveButton);
    layout->addLayout(buttons);

    // Cancel and Escape both end in reject(), so the rejected handler below sees either one. It
    // marks a cancel just while m_verifying is set; without a running verification the Rejected
    // result is enough to refuse.
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_approveButton, &QPushButton::clicked, this, &ManagerApprovalDialog::onApproveClicked);
    // A cancel while the verification still waits must not be undone by its answer.
    connect(this, &QDialog::rejected, this, [this]() { m_cancelled = m_cancelled || m_verifying; });
    m_usernameEdit->setFocus();
}

void ManagerApprovalDialog::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Enter walks through the form: from the user name it moves to the password, and from the
    // password it submits. Without the user name case QDialog would click the default button and
    // complain about a password not yet typed.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_passwordEdit->hasFocus()) {
            onApproveClicked();
            event->accept();
            return;
        }
        if (m_usernameEdit->hasFocus()) {
            m_passwordEdit->setFocus();
            event->accept();
            return;
        }
    }
    if (key == Qt::Key_Escape) {
        reject();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ManagerApprovalDialog::onApproveClicked()
{
    // The wait for an answer may let further events in, so a second trigger during it must not
    // start another verification.
    if (m_verifying)
        return;
    clearError();
    // Spaces around the user name are dropped, so a name of blanks counts as missing. The password
    // is taken exactly as typed, because spaces may belong to it.
    const QString username = m_usernameEdit->text().trimmed();
    const QString password = m_passwordEdit->text();
    if (username.isEmpty()) {
        showError(tr("Username is required"));
        m_usernameEdit->setFocus();
        return;
    }
    if (password.isEmpty()) {
        showError(tr("Password is required"));
        m_passwordEdit->setFocus();
        return;
    }
    // Locked before the call, so the input cannot change while it is being verified. The two
    // result handlers unlock it again, not this method.
    setLoading(true);
    // The dialog can be destroyed while verifyManager runs. The guard keeps the line after the
    // call from writing to a member of a deleted object.
    QPointer<ManagerApprovalDialog> guard(this);
    // Set before the call, because a cancel during it is recognised by this flag alone.
    m_verifying = true;
    m_verificationService->verifyManager(username, password, m_approvalReason);
    if (guard)
        m_verifying = false;
}

void ManagerApprovalDialog::onVerificationSuccess(const QString &managerName, const QString &username, const QString &reason)
{
    setLoading(false);
    // The cancel wins: nothing is stored or emitted, and the log keeps a trace of the approval
    // that was not used.
    if (m_cancelled) {
        Logger::instance()->warning(
            QStringLiteral("ManagerApprovalDialog - Approval by '%1' for: %2 arrived after cancel; ignored").arg(username, reason));
        return;
    }
    // The results are stored before the signal and accept(), so receivers of approvalGranted and
    // runDialog find them complete.
    m_approved = true;
    m_managerName = managerName;
    m_managerUsername = username;
    Logger::instance()->info(QStringLiteral("Manager approval granted by '%1' for: %2").arg(username, reason));
    emit approvalGranted(managerName, username);
    accept();
}

void ManagerApprovalDialog::onVerificationFailed(const QString &error, const QString &reason)
{
    // The fields must be enabled first, since a disabled field cannot take the focus given to it
    // below. The user name stays, so just the password has to be typed again.
    setLoading(false);
    showError(error);
    Logger::instance()->warning(QStringLiteral("Manager approval denied for: %1 - %2").arg(reason, error));
    m_passwordEdit->clear();
    m_passwordEdit->setFocus();
    emit approvalDenied();
}

void ManagerApprovalDialog::setLoading(bool loading)
{
    // Disabled fields do not hold the focus, so Enter no longer reaches the submit branch of
    // keyPressEvent while a verification runs.
    m_usernameEdit->setEnabled(!loading);
    m_passwordEdit->setEnabled(!loading);
    m_approveButton->setEnabled(!loading);
    m_approveButton->setText(loading ? tr("Verifying...") : tr("Approve"));
    if (loading)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void ManagerApprovalDialog::showError(const QString &text)
{
    m_errorLabel->setText(text);
    m_errorLabel->show();
}

void ManagerApprovalDialog::clearError()
{
    m_errorLabel->clear();
    m_errorLabel->hide();
}

} // namespace Tillora::UI::Dialogs
