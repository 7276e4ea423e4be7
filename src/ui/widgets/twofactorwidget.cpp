/*
 * Builds the two-factor page from labels, a code field, a button and an error and progress area,
 * and turns a submitted code into a signal. The button click and the Enter key both end in
 * onVerifyClicked(), which chooses the signal by the mode last given to setMode(). Mode, loading,
 * error text and QR picture are set by separate methods, so the owner combines them as the login
 * proceeds. setupUI() must run first, because the other methods use the child widgets without
 * testing them for null.
 */
#include "ui/widgets/twofactorwidget.h"

#include "ui/common/stylemanager.h"
#include "ui/widgets/authformparts.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tillora::UI::Widgets {

TwoFactorWidget::TwoFactorWidget(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
}

void TwoFactorWidget::setupUI()
{
    setObjectName(QStringLiteral("TwoFactorWidget"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 32);
    layout->setSpacing(0);
    layout->addSpacing(16);

    m_titleLabel = AuthFormParts::addCentredLabel(
        this, layout, tr("Two-Factor Authentication"), QStringLiteral("titleLabel"),
        QStringLiteral("QLabel { font-size: 20px; font-weight: 600; color: #212121; margin-bottom: 8px; }"));
    m_titleLabel->setWordWrap(true);

    m_instructionLabel = AuthFormParts::addCentredLabel(
        this, layout, tr("Enter the 6-digit code from your authenticator app"), QStringLiteral("instructionLabel"),
        QStringLiteral("QLabel { font-size: 13px; font-weight: 400; color: #757575; margin-bottom: 32px; }"));
    m_instructionLabel->setWordWrap(true);
    layout->addSpacing(8);

    m_qrCodeLabel = new QLabel(this);
    m_qrCodeLabel->setObjectName(QStringLiteral("qrCodeLabel"));
    m_qrCodeLabel->setAlignment(Qt::AlignCenter);
    m_qrCodeLabel->setStyleSheet(QStringLiteral("QLabel { background: transparent; padding: 16px; }"));
    // Hidden until setQRCode() has decoded a picture, so a page that only verifies shows no empty
    // frame.
    m_qrCodeLabel->hide();
    layout->addWidget(m_qrCodeLabel);
    layout->addSpacing(16);

    layout->addWidget(StyleManager::createInputField(tr("Authentication Code"), true, QStringLiteral("solid key"), this,
                                                     &m_codeInput));
    m_codeInput->setObjectName(QStringLiteral("codeInput"));
    // Limits the length only: shorter input, or input that is not digits, is still emitted as
    // typed.
    m_codeInput->setMaxLength(CodeLength);
    m_codeInput->setPlaceholderText(QStringLiteral("000000"));
    m_codeInput->setAlignment(Qt::AlignCenter);
    m_codeInput->setStyleSheet(StyleManager::getInputFieldStyle()
                               + QStringLiteral(" QLineEdit {  font-size: 18px;  letter-spacing: 4px;  text-align: center;}"));
    layout->addSpacing(24);

    // Enter in the code field already verifies; as the dialog's default button it
    // would send a second (empty) code for the same key press.
    m_verifyButton = AuthFormParts::addActionButton(this, layout, tr("Verify"), QStringLiteral("solid check-circle"),
                                                    QStringLiteral("verifyButton"));
    layout->addSpacing(20);

    AuthFormParts::addErrorAndProgress(this, layout, &m_errorLabel, &m_progressBar);
    layout->addStretch();

    connect(m_verifyButton, &QPushButton::clicked, this, &TwoFactorWidget::onVerifyClicked);
    connect(m_codeInput, &QLineEdit::returnPressed, this, &TwoFactorWidget::onCodeReturnPressed);
}

QString TwoFactorWidget::code() const
{
    return m_codeInput->text();
}

QString TwoFactorWidget::errorText() const
{
    return m_errorLabel->text();
}

bool TwoFactorWidget::isErrorVisible() const
{
    // isHidden() reads the label's own flag. isVisible() would also be false while the page or its
    // window is hidden, although an error is set.
    return !m_errorLabel->isHidden();
}

bool TwoFactorWidget::isQRCodeVisible() const
{
    return !m_qrCodeLabel->isHidden();
}

void TwoFactorWidget::setError(const QString &text)
{
    AuthFormParts::showError(m_errorLabel, text);
}

void TwoFactorWidget::clearError()
{
    AuthFormParts::hideError(m_errorLabel);
}

void TwoFactorWidget::clearCode()
{
    m_codeInput->clear();
}

void TwoFactorWidget::clearQRCode()
{
    m_qrCodeLabel->clear();
    m_qrCodeLabel->hide();
}

void TwoFactorWidget::setLoading(bool loading)
{
    m_verifyButton->setEnabled(!loading);
    m_verifyButton->setText(loading ? tr("Verifying...") : tr("Verify"));
    // A disabled field takes no Enter key, so together with the disabled button no second code can
    // be sent while one is being checked.
    m_codeInput->setEnabled(!loading);
    m_progressBar->setVisible(loading);
}

void TwoFactorWidget::setMode(bool setup)
{
    m_setupMode = setup;
    if (setup) {
        m_titleLabel->setText(tr("Setup Two-Factor Authentication"));
        m_instructionLabel->setText(tr("Scan the QR code with your authenticator app, then enter the 6-digit code"));
    } else {
        m_titleLabel->setText(tr("Two-Factor Authentication"));
        m_instructionLabel->setText(tr("Enter the 6-digit code from your authenticator app"));
        // Only hides the picture; its pixmap stays in the label. clearQRCode() drops the pixmap as
        // well.
        m_qrCodeLabel->hide();
    }
}

// Shows the picture only when each decoding step succeeds. Empty or unusable input returns early
// and leaves the label as it was, including an earlier picture.
void TwoFactorWidget::setQRCode(const QString &base64Image)
{
    if (base64Image.isEmpty())
        return;
    // The middleware may send a data URI ("data:image/png;base64,...") or the bare Base64.
    QString payload = base64Image.trimmed();
    if (payload.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const int comma = payload.indexOf(QLatin1Char(','));
        // In "data:image/png;base64,AAAA" the comma is at index 21: the 21 characters before it
        // must end in ";base64", and the payload starts at index 22.
        if (comma < 0 || !payload.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
            return;
        payload = payload.mid(comma + 1);
    }
    // Without the abort option Qt skips invalid characters and would hand damaged bytes to the
    // image loader.
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return;
    QImage image;
    if (!image.loadFromData(*decoded) || image.isNull())
        return;
    // Fits the picture into 200x200 and keeps its proportions: 400x300 becomes 200x150, and a
    // smaller picture is enlarged.
    m_qrCodeLabel->setPixmap(QPixmap::fromImage(image.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_qrCodeLabel->show();
}

void TwoFactorWidget::onVerifyClicked()
{
    // Cleared before the signal goes out, so an error set by a directly connected slot stays
    // visible.
    clearError();
    if (m_setupMode)
        emit setupRequested(code());
    else
        emit verifyRequested(code());
}

void TwoFactorWidget::onCodeReturnPressed()
{
    onVerifyClicked();
}

void TwoFactorWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_codeInput->setFocus();
}

} // namespace Tillora::UI::Widgets
