#pragma once

#include "services/terminal/edcprofile.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace Tillora::UI::Widgets {

// The modal editor of one card-terminal profile: name, bank, and the serial,
// TCP or wireless connection with their fields. It stores nothing and opens
// no terminal: after an accepted exec() the caller reads profile() and saves
// the list itself. OK validates first (the dialog stays open on a refusal);
// a new profile gets its UUID then. Opening a stored profile and pressing OK
// without edits gives back what was stored (port, bank in any letter case,
// a baud rate outside the list).
class EdcProfileDialog final : public QDialog
{
    Q_OBJECT
public:
    // What the pairing button hands to the wireless pairing dialog.
    struct PairingRequest
    {
        QString wsUrl;
        QString apiKey; // may be empty
        QString privateKeyPath;
        QString posId; // MID immediately followed by the POS serial
        QString mid;
        QString edcId;
    };
    // Makes the pairing dialog (tests: a stand-in); empty restores the real one.
    using PairDialogFactory = std::function<QDialog *(const PairingRequest &request, QWidget *parent)>;
    static void setPairDialogFactoryForTesting(PairDialogFactory factory);

    explicit EdcProfileDialog(const Services::Cashier::EdcProfile &profile, QWidget *parent = nullptr);
    ~EdcProfileDialog() override;

    Services::Cashier::EdcProfile profile() const { return m_profile; }

private slots:
    void onConnectionTypeChanged(int index);
    void onRefreshPortsClicked();
    void onBankChanged(const QString &bank);
    void onBrowseKeyClicked();
    void onPairClicked();
    void onAccept();

private:
    void setupUI();
    void populatePorts();
    void fillFromProfile();
    // The port name the field stands for: a listed entry's port, else the trimmed text.
    QString shownPort() const;
    void showPort(const QString &port);

    Services::Cashier::EdcProfile m_profile;
    bool m_editMode = false;
    int m_tcpPortShown = 0; // what the spin box showed for the stored value

    QLineEdit *m_nameEdit = nullptr;
    QComboBox *m_bankCombo = nullptr;
    QLabel *m_bankHint = nullptr;
    QComboBox *m_connectionCombo = nullptr;
    QStackedWidget *m_pages = nullptr;
    QComboBox *m_portCombo = nullptr;
    QPushButton *m_refreshButton = nullptr;
    QComboBox *m_baudCombo = nullptr;
    QLineEdit *m_hostEdit = nullptr;
    QSpinBox *m_tcpPortSpin = nullptr;
    QLineEdit *m_wsUrlEdit = nullptr;
    QLineEdit *m_apiKeyEdit = nullptr;
    QLineEdit *m_keyPathEdit = nullptr;
    QPushButton *m_browseKeyButton = nullptr;
    QLineEdit *m_midEdit = nullptr;
    QLineEdit *m_posSerialEdit = nullptr;
    QLineEdit *m_edcIdEdit = nullptr;
    QPushButton *m_pairButton = nullptr;
};

} // namespace Tillora::UI::Widgets
