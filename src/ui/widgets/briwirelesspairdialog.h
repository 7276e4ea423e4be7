#pragma once

#include <QDialog>
#include <QJsonObject>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace EcrLib::Bri {
class BriWirelessClient;
}

namespace Tillora::UI::Widgets {

// Pairs one BRI wireless terminal with this POS at the vendor's service: a
// connection of its own, the POS registered on every (re)connection, then
// the 6-digit code the terminal shows. exec() gives 1 after a completed
// pairing, 0 when closed. Changes no setting; the API key and the key file
// are handed to the link and never shown or logged.
class BriWirelessPairDialog final : public QDialog
{
    Q_OBJECT
public:
    BriWirelessPairDialog(const QString &wsUrl, const QString &apiKey, const QString &privateKeyPath,
                          const QString &posId, const QString &mid, const QString &edcId, QWidget *parent = nullptr);
    ~BriWirelessPairDialog() override;

    // For tests: the link the dialog opened.
    EcrLib::Bri::BriWirelessClient *client() const { return m_client; }

private slots:
    void onWsConnected();
    void onRegistrationDone(const QString &uid, const QJsonObject &data);
    void onPairingComplete(const QString &uid, const QJsonObject &data);
    void onServerError(const QString &uid, const QString &message);
    void onErrorOccurred(const QString &error);
    void onSubmitClicked();

private:
    void appendLog(const QString &text);

    EcrLib::Bri::BriWirelessClient *m_client;
    QString m_posId;
    QString m_mid;
    QString m_edcId;
    QLabel *m_status;
    QLineEdit *m_code;
    QPushButton *m_pair;
    QPlainTextEdit *m_log;
};

} // namespace Tillora::UI::Widgets
