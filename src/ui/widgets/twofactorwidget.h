#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace Tillora::UI::Widgets {

// The two-factor page of the login dialog: verifies a code of an existing
// set-up, or (setup mode) shows the QR code of a new one and confirms its
// first code. Emits the code as typed; the dialog sends it.
class TwoFactorWidget final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CodeLength = 6;

    explicit TwoFactorWidget(QWidget *parent = nullptr);

    QString code() const;
    QLineEdit *codeInput() const { return m_codeInput; }
    bool isSetupMode() const { return m_setupMode; }
    QString errorText() const;
    bool isErrorVisible() const;
    bool isQRCodeVisible() const;

    void setError(const QString &text);
    void clearError();
    void clearCode();
    void clearQRCode();
    void setLoading(bool loading);
    void setMode(bool setup);
    void setQRCode(const QString &base64Image);

signals:
    void verifyRequested(const QString &code);
    void setupRequested(const QString &code);

public slots:
    void onVerifyClicked();
    void onCodeReturnPressed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setupUI();

    QLabel *m_titleLabel = nullptr;
    QLabel *m_instructionLabel = nullptr;
    QLabel *m_qrCodeLabel = nullptr;
    QLineEdit *m_codeInput = nullptr;
    QPushButton *m_verifyButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_errorLabel = nullptr;
    bool m_setupMode = false;
};

} // namespace Tillora::UI::Widgets
