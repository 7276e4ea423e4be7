/*
 * Closes a cashier session from one modal form: the cash amount passes a series of checks, a mark
 * is written to disk, and the close request goes out. The service answers through signals, which
 * end the dialog, leave it open with an error, or switch it to a recovery mode for a closed
 * session whose report may need printing again. m_busy locks the form while a close is pending,
 * and m_recoveryMode changes what Enter, Escape and the window's close button do. The mark is
 * removed once the close is settled, so its writes and clears must follow the outcome exactly.
 */
#include "ui/dialogs/sessionclosedialog.h"

#include "utils/displaylocale.h"

#include "config/configmanager.h"
#include "models/apiresponse.h"
#include "network/apiclient.h"
#include "network/endpoints.h"
#include "network/httpclient.h"
#include "services/config/settingsservice.h"
#include "services/print/printservice.h"
#include "services/print/receiptservice.h"
#include "services/session/sessionapiservice.h"
#include "services/session/sessionclosemark.h"
#include "ui/common/currencyspinbox.h"
#include "ui/common/stylemanager.h"
#include "ui/dialogs/cashcountdialog.h"
#include "ui/dialogs/managerapprovaldialog.h"
#include "ui/widgets/cashier/itemtable.h"
#include "utils/logger.h"
#include "ui/common/plainmessagebox.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Tillora::UI::Dialogs {

using Services::Session::SessionApiService;
using Utils::Logger;

namespace {

// Plain digits for the log, without grouping: 1500000 becomes 1500000.00.
QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

// Status 0 is an open session; onSessionVerified reads 1 as closed. The ids must be positive too,
// so a default or half-filled session is turned away before a dialog is built.
bool isActive(const Models::Session &s)
{
    return s.id > 0 && s.machineId > 0 && s.userId > 0 && s.status == 0;
}

// Asks with Yes and No, No the default; true for Yes.
bool askYesNo(QWidget *parent, const QString &title, const QString &richText)
{
    QMessageBox box(QMessageBox::Warning, title, richText, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::RichText);
    box.setDefaultButton(QMessageBox::No);
    // Escape counts as No, so dismissing the box cannot confirm a risky amount.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// The #name selector limits the border and background to the frame itself; without it the labels
// inside would be drawn with the same border. The frame's object name must equal the name passed
// here.
QString cardStyle(const QString &name)
{
    return QStringLiteral("#%1 {  background: %2;  border: 1px solid %3;  border-radius: 8px;}")
        .arg(name, QStringLiteral("#FFFFFF"), QStringLiteral("#E0E0E0"));
}

// The layout belongs to the card it is built on. Column 1, the values, takes the spare width,
// while the captions in column 0 keep their own.
QGridLayout *cardGrid(QFrame *card)
{
    auto *grid = new QGridLayout(card);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setSpacing(8);
    grid->setColumnStretch(1, 1);
    return grid;
}

// One order of the open-order box.
QString orderLine(const QVariantMap &order)
{
    // The receipt reference is preferred, then the order's name, then a question mark, so an order
    // with missing fields still gets a line. Amounts are rounded to whole rupiah without grouping:
    // 15000.0 paid of 20000.0 reads "paid Rp 15000 / total Rp 20000".
    QString name = order.value(QStringLiteral("pos_reference")).toString();
    if (name.isEmpty())
        name = order.value(QStringLiteral("name")).toString();
    if (name.isEmpty())
        name = QStringLiteral("?");
    QString state = order.value(QStringLiteral("state")).toString();
    if (state.isEmpty())
        state = QStringLiteral("?");
    return QStringLiteral("• %1 (state=%2, paid Rp %3 / total Rp %4)")
        .arg(name, state, QString::number(order.value(QStringLiteral("amount_paid"), 0.0).toDouble(), 'f', 0),
             QString::number(order.value(QStringLiteral("amount_total"), 0.0).toDouble(), 'f', 0));
}

} // namespace

// The order matters: the connections need both the services and the widgets to exist, and the tab
// order needs the widgets. The session is kept as a member, and its id is the one sent with the
// close.
SessionCloseDialog::SessionCloseDialog(const Models::Session &session, QWidget *parent)
    : QDialog(parent), m_sessionToClose(session)
{
    setupServices();
    setupUI();
    setupConnections();
    setupKeyboardShortcuts();
    setupTabOrder();
}

// Shows the dialog modally and returns true when it was accepted and the session is known to be
// closed. A session that is not active gets a warning and false, without a dialog.
bool SessionCloseDialog::requestClose(const Models::Session &session, QWidget *parent)
{
    if (!isActive(session)) {
        PlainMessageBox::warning(parent, tr("Invalid Session"), tr("No active session to close."));
        return false;
    }
    // exec() runs a nested event loop in which the parent may be destroyed and take the dialog
    // with it. The QPointer turns null then, and the members read below must not be touched.
    QPointer<SessionCloseDialog> dialog = new SessionCloseDialog(session, parent);
    const int result = dialog->exec();
    if (!dialog)
        return false;
    // Read before deleteLater, while the dialog is certain to exist. Both conditions count, so
    // every path that ends a closed session has to go through finish(), which accepts.
    const bool closed = result == QDialog::Accepted && dialog->m_sessionWasClosed;
    dialog->deleteLater();
    return closed;
}

// Gives 0 when the field does not exist yet.
double SessionCloseDialog::closingBalance() const
{
    return m_closingBalanceEdit ? m_closingBalanceEdit->value() : 0.0;
}

QString SessionCloseDialog::formatCurrency(double amount)
{
    return Widgets::Cashier::ItemTable::formatCurrency(amount);
}

// Builds the chain from the bottom up, since each layer takes the one before it: HTTP client, API
// client, then session service. These are children of the dialog and go with it; the config
// manager is fetched through instance() and is not created here.
void SessionCloseDialog::setupServices()
{
    m_configManager = Config::ConfigManager::instance();
    m_httpClient = new Network::Http::HttpClient(this);
    m_apiClient = new Network::Api::ApiClient(m_httpClient, this);
    m_sessionApiService = new SessionApiService(m_apiClient, m_httpClient, m_configManager, this);
    m_settingsService = new Services::Config::SettingsService(m_configManager, this);
    m_printService = new Services::Print::PrintService(this);
}

// Lays the form out from top to bottom: title, login-figures note, scrolling cards, balance,
// notes, message box, progress bar, buttons. Focus and size come last, because measuring needs the
// finished layout.
void SessionCloseDialog::setupUI()
{
    setWindowTitle(tr("Close Session"));
    setModal(true);
    setMinimumSize(450, 500);
    setStyleSheet(StyleManager::getDialogStyle());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(StyleManager::getStandardMargins());
    layout->setSpacing(16);

    auto *title = new QLabel(tr("CLOSE SESSION"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("QLabel {  font-size: 18px;  font-weight: 700;  color: %1;  text-transform: uppercase;}")
                             .arg(QStringLiteral("#212121")));
    layout->addWidget(title);

    // Said when the figures below could not be read again at the opening.
    m_figuresNoteLabel = new QLabel(this);
    m_figuresNoteLabel->setObjectName(QStringLiteral("figuresNoteLabel"));
    m_figuresNoteLabel->setWordWrap(true);
    m_figuresNoteLabel->setStyleSheet(QStringLiteral("QLabel {  background-color: %1;  color: %2;  border-radius: 6px;  "
                                                     "padding: 6px 10px;  font-weight: 600;}")
                                          .arg(QStringLiteral("#FFF3E0"), QStringLiteral("#E65100")));
    m_figuresNoteLabel->hide();
    layout->addWidget(m_figuresNoteLabel);

    // The cards scroll when the screen has no room for every non-cash method:
    // squeezed, their rows would be drawn over each other.
    auto *cards = new QWidget(this);
    cards->setObjectName(QStringLiteral("sessionCards"));
    auto *cardsLayout = new QVBoxLayout(cards);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(16);
    m_cardsArea = new QScrollArea(this);
    m_cardsArea->setObjectName(QStringLiteral("sessionCardsArea"));
    // The cards follow the width of the area, so with the horizontal bar off they are laid out to
    // fit it and scroll vertically. NoFocus below keeps Tab from stopping on the area itself.
    m_cardsArea->setWidgetResizable(true);
    m_cardsArea->setFrameShape(QFrame::NoFrame);
    m_cardsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardsArea->setFocusPolicy(Qt::NoFocus);
    m_cardsArea->setStyleSheet(QStringLiteral("QScrollArea, #sessionCards { background: transparent; }"));

    const QString keyStyle = QStringLiteral("color: %1; font-weight: 600;").arg(QStringLiteral("#757575"));
    const QString valueStyle = QStringLiteral("color: %1; font-weight: 600;").arg(QStringLiteral("#212121"));
    auto *infoCard = new QFrame(cards);
    infoCard->setObjectName(QStringLiteral("infoCard"));
    infoCard->setStyleSheet(cardStyle(QStringLiteral("infoCard")));
    QGridLayout *info = cardGrid(infoCard);
    const Models::Session &s = m_sessionToClose;
    // These texts are taken from the session once, while the form is built; a later change to
    // m_sessionToClose would not reach the labels.
    const QList<QPair<QString, QString>> rows{
        {tr("Session ID:"), QString::number(s.id)},
        {tr("Machine:"), s.machineName.isEmpty() ? tr("Unknown") : s.machineName},
        {tr("Cashier:"), s.userName.isEmpty() ? tr("Unknown") : s.userName},
        {tr("Opened At:"), Utils::displayLocale().toString(s.openedAt, QStringLiteral("dd MMM yyyy, HH:mm"))},
        {tr("Opening Balance:"), formatCurrency(s.openingBalance)},
    };
    for (int row = 0; row < rows.size(); ++row) {
        auto *key = new QLabel(rows.at(row).first, infoCard);
        key->setStyleSheet(keyStyle);
        auto *value = new QLabel(rows.at(row).second, infoCard);
        value->setStyleSheet(valueStyle);
        info->addWidget(key, row, 0);
        info->addWidget(value, row, 1);
    }
    cardsLayout->addWidget(infoCard);

    // Methods of type "cash" are left out, because cash is what the cashier counts into the
    // balance field. The comparison is exact, so an empty or unknown type is listed as non-cash.
    // With nothing left, the card is not created.
    QList<Models::PaymentMethodSummary> nonCash;
    for (const Models::PaymentMethodSummary &summary : s.paymentSummaries) {
        if (summary.paymentMethodType != QLatin1String("cash"))
            nonCash.append(summary);
    }
    if (!nonCash.isEmpty()) {
        auto *paymentCard = new QFrame(cards);
        paymentCard->setObjectName(QStringLiteral("paymentCard"));
        paymentCard->setStyleSheet(cardStyle(QStringLiteral("paymentCard")));
        QGridLayout *payments = cardGrid(paymentCard);
        auto *heading = new QLabel(tr("Non-Cash Payments"), paymentCard);
        heading->setStyleSheet(
            QStringLiteral("color: %1; font-weight: 700; font-size: 13px;").arg(QStringLiteral("#212121")));
        // The heading spans both columns of row 0, which is why method i goes into row i + 1: the
        // first one sits in row 1.
        payments->addWidget(heading, 0, 0, 1, 2);
        for (int i = 0; i < nonCash.size(); ++i) {
            auto *name = new QLabel(nonCash.at(i).paymentMethodName, paymentCard);
            name->setStyleSheet(keyStyle);
            auto *total = new QLabel(formatCurrency(nonCash.at(i).totalAmount), paymentCard);
            total->setStyleSheet(valueStyle);
            total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            payments->addWidget(name, i + 1, 0);
            payments->addWidget(total, i + 1, 1);
        }
        cardsLayout->addWidget(paymentCard);
    }
    // Takes up spare height below the cards, so they stay at the top at their natural size instead
    // of being stretched.
    cardsLayout->addStretch();
    m_cardsArea->setWidget(cards);
    // The session card stays in view whole however little room is left; the rest scrolls.
    m_cardsArea->setMinimumHeight(infoCard->sizeHint().height());
    layout->addWidget(m_cardsArea, 1);

    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(QStringLiteral("#E0E0E0")));
    layout->addWidget(line);

    const QString captionStyle =
        QStringLiteral("QLabel { font-size: 14px; font-weight: 600; color: %1; }").arg(QStringLiteral("#212121"));
    auto *balanceCaption = new QLabel(tr("Closing Balance"), this);
    balanceCaption->setStyleSheet(captionStyle);
    layout->addWidget(balanceCaption);
    auto *balanceRow = new QHBoxLayout();
    balanceRow->setSpacing(12);
    m_closingBalanceEdit = new Widgets::CurrencySpinBox(this);
    m_closingBalanceEdit->setObjectName(QStringLiteral("closingBalanceEdit"));
    // The field accepts 0 to 999999999.99. That is the hard limit for input; kSaneBalanceLimit in
    // onCloseClicked is a softer one that the cashier can confirm past.
    m_closingBalanceEdit->setRange(0, 999999999.99);
    m_closingBalanceEdit->setDecimals(2);
    m_closingBalanceEdit->setPrefix(QStringLiteral("Rp "));
    m_closingBalanceEdit->setStyleSheet(StyleManager::getInputFieldStyle());
    m_closingBalanceEdit->setMinimumHeight(36);
    m_closingBalanceEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_closingBalanceEdit->setValue(0);
    balanceCaption->setBuddy(m_closingBalanceEdit);
    balanceRow->addWidget(m_closingBalanceEdit);
    m_cashCountButton = StyleManager::createSecondaryButton(tr("Cash Count (F2)"),
                                                            StyleManager::icon(QStringLiteral("solid calculator")), this);
    m_cashCountButton->setObjectName(QStringLiteral("cashCountButton"));
    m_cashCountButton->setMinimumSize(120, 36);
    // A focused auto-default button would take Enter for itself. With this off, Enter goes on to
    // keyPressEvent and starts the close, as the Close button's text promises; Space still presses
    // the focused button.
    m_cashCountButton->setAutoDefault(false);
    balanceRow->addWidget(m_cashCountButton);
    layout->addLayout(balanceRow);

    auto *notesCaption = new QLabel(tr("Notes (optional)"), this);
    notesCaption->setStyleSheet(captionStyle);
    layout->addWidget(notesCaption);
    m_notesEdit = new QTextEdit(this);
    m_notesEdit->setObjectName(QStringLiteral("notesEdit"));
    m_notesEdit->setPlaceholderText(tr("Enter closing notes..."));
    m_notesEdit->setStyleSheet(StyleManager::getInputFieldStyle());
    m_notesEdit->setMinimumHeight(60);
    m_notesEdit->setMaximumHeight(80);
    m_notesEdit->setTabChangesFocus(true); // Tab leaves the notes, so the keyboard alone gets through the form
    notesCaption->setBuddy(m_notesEdit);
    layout->addWidget(m_notesEdit);

    m_errorLabel = StyleManager::createErrorBox(this); // errors and notices share it
    layout->addWidget(m_errorLabel);

    m_progressBar = StyleManager::createProgressBar(this);
    m_progressBar->hide();
    layout->addWidget(m_progressBar);

    layout->addStretch();
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    m_cancelButton =
        StyleManager::createSecondaryButton(tr("Cancel (Esc)"), StyleManager::icon(QStringLiteral("solid times")), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setMinimumSize(120, 40);
    m_cancelButton->setAutoDefault(false);
    buttons->addWidget(m_cancelButton);
    m_reprintButton = StyleManager::createSecondaryButton(tr("Cetak Ulang Struk"),
                                                          StyleManager::icon(QStringLiteral("solid print")), this);
    m_reprintButton->setObjectName(QStringLiteral("reprintButton"));
    m_reprintButton->setMinimumSize(150, 40);
    m_reprintButton->setAutoDefault(false);
    // Hidden until enterReceiptRecoveryMode, because there is no closed session to print before
    // that.
    m_reprintButton->hide();
    buttons->addWidget(m_reprintButton);
    buttons->addStretch();
    m_closeButton = new QPushButton(StyleManager::icon(QStringLiteral("solid stop-circle")), tr("Close Session (Enter)"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setMinimumSize(160, 40);
    m_closeButton->setDefault(true);
    m_closeButton->setAutoDefault(true);
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton {  background-color: %1;  color: white;  border: none;  "
                                                "border-radius: 6px;  font-weight: 600;  padding: 8px 16px;}"
                                                "QPushButton:hover {  background-color: %2;}"
                                                "QPushButton:disabled {  background-color: %3;}")
                                     .arg(QStringLiteral("#D32F2F"), QStringLiteral("#B71C1C"), QStringLiteral("#757575")));
    buttons->addWidget(m_closeButton);
    layout->addLayout(buttons);

    focusBalance();
    fitToRoom();
}

void SessionCloseDialog::fitToRoom()
{
    // Tall enough for both cards whole when the smallest till screen allows it;
    // measured in the fonts of the style sheets.
    ensurePolished();
    // ensurePolished applies the style sheets, and activate makes the layout recompute from them.
    // Without both, the hints below could be measured in the wrong fonts.
    layout()->activate();
    const int cardsWanted = m_cardsArea->widget()->sizeHint().height();
    // The height of everything except the scroll area. With a layout hint of 600, an area hint of
    // 150 and cards wanting 330, rest is 450 and the dialog asks for 780, unless kRoomHeight is
    // lower; then the cards scroll.
    const int rest = layout()->sizeHint().height() - m_cardsArea->sizeHint().height();
    const int height = qBound(minimumSizeHint().height(), rest + cardsWanted, kRoomHeight);
    // The width may grow to the hint but is not reduced here.
    resize(qMax(width(), sizeHint().width()), height);
}

// Each service call has a success and a failure signal. The close pair answers closeSession; the
// load pair answers the getSession re-check that onSessionCloseFailed starts. Cancel goes straight
// to reject, and setLoading disables that button while a close is pending.
void SessionCloseDialog::setupConnections()
{
    connect(m_closeButton, &QPushButton::clicked, this, &SessionCloseDialog::onCloseClicked);
    connect(m_cashCountButton, &QPushButton::clicked, this, &SessionCloseDialog::onCashCountClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_reprintButton, &QPushButton::clicked, this, &SessionCloseDialog::onReprintClicked);
    connect(m_sessionApiService, &SessionApiService::sessionClosed, this, &SessionCloseDialog::onSessionClosed);
    connect(m_sessionApiService, &SessionApiService::sessionCloseFailed, this, &SessionCloseDialog::onSessionCloseFailed);
    connect(m_sessionApiService, &SessionApiService::sessionLoaded, this, &SessionCloseDialog::onSessionVerified);
    connect(m_sessionApiService, &SessionApiService::sessionLoadFailed, this, &SessionCloseDialog::onSessionVerifyFailed);
}

void SessionCloseDialog::setupKeyboardShortcuts()
{
    auto *cashCount = new QShortcut(QKeySequence(Qt::Key_F2), this);
    // Works wherever the focus is in this window, including the notes field. The shortcut is not
    // tied to the button, so disabling the button does not stop it; hence the m_busy test in the
    // handler.
    cashCount->setContext(Qt::WindowShortcut);
    connect(cashCount, &QShortcut::activated, this, [this] {
        if (!m_busy)
            onCashCountClicked();
    });
    // Plain Enter in the notes starts a new line, so Ctrl+Enter is the way to close from there.
    // The keypad's Enter is a different key and carries the keypad modifier, so it needs a
    // sequence of its own.
    for (const QKeyCombination keys : {QKeyCombination(Qt::ControlModifier, Qt::Key_Return),
                                       QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter)}) {
        auto *close = new QShortcut(QKeySequence(keys), this);
        close->setContext(Qt::WindowShortcut);
        connect(close, &QShortcut::activated, this, [this] {
            if (!m_busy)
                onCloseClicked();
        });
    }
}

// Each call places the second widget right after the first, so the pairs form one chain: balance,
// cash count, notes, Cancel, Close. Reordering the calls or dropping one would break that chain.
void SessionCloseDialog::setupTabOrder()
{
    setTabOrder(m_closingBalanceEdit, m_cashCountButton);
    setTabOrder(m_cashCountButton, m_notesEdit);
    setTabOrder(m_notesEdit, m_cancelButton);
    setTabOrder(m_cancelButton, m_closeButton);
}

// Receives the keys the focused widget did not use. Enter and Escape are handled here in full and
// accepted, so QDialog's own handling cannot act on them a second time; other keys go to the base
// class.
void SessionCloseDialog::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!m_busy)
            onCloseClicked();
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape) {
        // In recovery mode the session is already closed, so Escape finishes instead of rejecting.
        // A reject would make requestClose report false for a closed session. While a close is
        // pending, Escape does nothing.
        if (m_recoveryMode)
            onCloseClicked();
        else if (!m_busy)
            reject();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// In recovery mode the window's close button takes the same path as the finish button: the event
// is refused, and finish() emits sessionClosed and accepts. Otherwise the caller would be told
// that the session is still open.
void SessionCloseDialog::closeEvent(QCloseEvent *event)
{
    if (m_recoveryMode) {
        event->ignore();
        onCloseClicked();
        return;
    }
    QDialog::closeEvent(event);
}

// Selects the whole amount, so the next digits typed replace it instead of being added to it.
void SessionCloseDialog::focusBalance()
{
    m_closingBalanceEdit->setFocus(Qt::OtherFocusReason);
    m_closingBalanceEdit->selectAll();
}

// Runs the close through its gates in order: zero balance, unusually high balance, manager
// approval, open orders. Refusing at any gate leaves the session open and the form usable. The
// last step sends the request and returns; the result comes through onSessionClosed or
// onSessionCloseFailed.
void SessionCloseDialog::onCloseClicked()
{
    // Blocks a second close while one is pending and after sessionClosed was emitted. The buttons,
    // Enter and the shortcuts all end up here, so this test covers them together.
    if (m_busy || m_closedEmitted)
        return;
    // The server has already closed the session, so no gate runs and no request is sent; the
    // dialog just ends with the stored session.
    if (m_recoveryMode) {
        finish(m_closedSession);
        return;
    }
    m_errorLabel->hide();
    m_errorLabel->clear();
    m_closingBalanceEdit->interpretText(); // digits typed just before Enter count
    const double balance = m_closingBalanceEdit->value();
    const QString notes = m_notesEdit->toPlainText().trimmed();
    Logger *log = Logger::instance();

    // The field's range starts at 0; this keeps the rule in place should that range ever change.
    if (balance < 0) {
        showError(tr("Closing balance must be greater than or equal to 0."));
        return;
    }
    // Each question below runs a nested event loop in which this dialog can be destroyed. The
    // guard must be tested after every one of them, before a member is used again.
    QPointer<SessionCloseDialog> guard(this);
    // An exact comparison is enough, because a field nobody filled in still holds the 0 set in
    // setupUI. The question separates a forgotten count from a drawer that is really empty.
    if (balance == 0) {
        const bool yes = askYesNo(
            this, tr("Kas Kosong?"),
            tr("<p style='color:#B71C1C; font-weight:bold; font-size:15px;'>CLOSING BALANCE = Rp 0</p>"
               "<p>Anda belum mengisi jumlah kas, atau kas fisik memang kosong.</p>"
               "<p>Hitung semua uang di laci (termasuk modal) dan input jumlahnya sebelum tutup sesi.</p>"
               "<p style='color:#B71C1C; font-weight:bold;'>Yakin laci benar-benar KOSONG (Rp 0)?</p>"));
        if (!guard)
            return;
        if (!yes) {
            log->info(QStringLiteral("Session close cancelled at zero gate (balance=0)"));
            focusBalance();
            return;
        }
        log->warning(QStringLiteral("Session close proceeded past zero gate (balance=0) — awaiting manager approval"));
    }
    // A balance equal to the limit passes without a question; only a higher one asks. Passing this
    // gate does not replace the manager's approval below.
    if (balance > kSaneBalanceLimit) {
        // Grouped the Indonesian way and without decimals, so the number of digits is easy to
        // check: 250000000 reads 250.000.000.
        const QString amount = QLocale(QLocale::Indonesian, QLocale::Indonesia).toString(balance, 'f', 0);
        const bool yes = askYesNo(
            this, tr("Balance Tidak Wajar"),
            QStringLiteral("<p style='color:#B71C1C; font-weight:bold; font-size:15px;'>BALANCE TIDAK WAJAR</p>"
                           "<p>Anda input balance <b>Rp %1</b>.</p>"
                           "<p>Jumlah ini melebihi batas wajar untuk sesi kasir. Mohon hitung ulang fisik kas sebelum "
                           "konfirmasi.</p>"
                           "<p style='color:#B71C1C; font-weight:bold;'>Yakin lanjut tutup sesi dengan balance ini?</p>")
                .arg(amount));
        if (!guard)
            return;
        if (!yes) {
            log->info(QStringLiteral("Session close cancelled at sanity gate (balance=%1)").arg(twoDecimals(balance)));
            focusBalance();
            return;
        }
        log->warning(QStringLiteral("Session close proceeded past sanity gate (balance=%1) — awaiting manager approval")
                         .arg(twoDecimals(balance)));
    }

    QString managerName;
    // Comes after the balance questions, so the manager is asked about an amount the cashier has
    // already confirmed. A refusal returns before the mark is written, so there is nothing to
    // undo.
    const bool approved = ManagerApprovalDialog::requestApproval(tr("Tutup sesi kasir"), managerName, this);
    if (!guard)
        return;
    if (!approved) {
        showError(tr("Diperlukan persetujuan manager untuk menutup sesi."));
        log->warning(QStringLiteral("Session close denied at manager approval gate (balance=%1)").arg(twoDecimals(balance)));
        return;
    }
    log->info(QStringLiteral("Session close approved by manager '%1' for session %2 (balance=%3)")
                  .arg(managerName, QString::number(m_sessionToClose.id), twoDecimals(balance)));

    // Locks the form before the open-order check, whose request may let other events run; a second
    // Enter would otherwise start another close.
    setLoading(true);
    // On disk before anything of the close goes out: a crash from here on is
    // settled at the next login (the report printed, or the cashier told).
    Services::Session::SessionCloseMark mark;
    mark.sessionId = m_sessionToClose.id;
    mark.closingBalance = balance;
    mark.notes = notes;
    Services::Session::SessionCloseMark::write(mark);
    const bool go = passesOpenOrderGate();
    if (!guard)
        return;
    // The gate has already shown its reason and unlocked the form, so just the mark is left to
    // remove.
    if (!go) {
        Services::Session::SessionCloseMark::clear(); // nothing was sent
        return;
    }
    // The form stays locked from here until one of the two result slots calls setLoading(false). A
    // new way out of those slots must do the same.
    m_sessionApiService->closeSession(m_sessionToClose.id, balance, notes);
}

// Asks the server for draft orders of this session and returns true when the close may go on. It
// returns false when orders are reported, or when the dialog was destroyed during the request,
// which the caller tells apart with its own guard.
bool SessionCloseDialog::passesOpenOrderGate()
{
    const QString token = m_configManager ? m_configManager->getAccessToken() : QString();
    // Without a token or a client the question cannot be asked, so the close goes ahead without
    // the check.
    if (token.isEmpty() || !m_httpClient)
        return true;
    QPointer<SessionCloseDialog> guard(this);
    const Models::ApiResponse reply =
        m_httpClient->get(Network::Api::Endpoints::getOdooDraftOrders(m_sessionToClose.id),
                          {QStringLiteral("Authorization: Bearer %1").arg(token)});
    if (!guard)
        return false;
    if (!reply.success) {
        // The check must never keep a shift from ending: no answer, or none to give, lets the close go on.
        if (reply.statusCode != 0 && reply.statusCode != 404) {
            // Status 0 and 404 pass without a log entry. Others are logged and pass too: a 500
            // leaves a warning and the close continues.
            Logger::instance()->warning(QStringLiteral("Pre-close draft check failed (HTTP %1): %2 — proceeding with close")
                                            .arg(QString::number(reply.statusCode), reply.message));
        }
        return true;
    }
    // The count decides, not the order list. A reply without a count is read as 0 and lets the
    // close go on.
    const int count = reply.data.value(QStringLiteral("count"), 0).toInt();
    if (count <= 0)
        return true;

    // Unlocks the form before the message, so the cashier returns to a usable dialog after
    // dismissing it.
    setLoading(false);
    const QVariantList orders = reply.data.value(QStringLiteral("orders")).toList();
    QStringList lines;
    // At most five orders are listed to keep the box readable. With 8 orders it shows five lines
    // and then "… (3 lagi)"; the total in the text comes from count instead.
    for (int i = 0; i < orders.size() && i < 5; ++i)
        lines.append(orderLine(orders.at(i).toMap()));
    if (orders.size() > 5)
        lines.append(QStringLiteral("… (%1 lagi)").arg(orders.size() - 5));
    PlainMessageBox::critical(
        this, tr("Tidak Bisa Tutup Session"),
        tr("Odoo masih punya %1 order draft/canceled di session ini. Tutup session sekarang akan bikin cash register "
           "ditulis berulang dan diff menumpuk.\n\nOrder bermasalah:\n%2\n\nBuka Odoo → Point of Sale → cari session "
           "ini, validate / cancel orders di atas, baru tutup session.")
            .arg(count)
            .arg(lines.join(QLatin1Char('\n'))));
    Logger::instance()->warning(QStringLiteral("Session close blocked: %1 draft orders at Odoo for session %2")
                                    .arg(count)
                                    .arg(m_sessionToClose.id));
    return false;
}

// The close is confirmed. The report is printed first, and the dialog ends by itself only when the
// printer took it. Otherwise the mark stays on disk and recovery mode offers a reprint, so a crash
// in between can still be settled at the next login.
void SessionCloseDialog::onSessionClosed(const Models::Session &session)
{
    setLoading(false);
    m_sessionWasClosed = true;
    m_closedSession = session;
    Logger::instance()->info(QStringLiteral("Session %1 closed successfully from dialog").arg(session.id));
    if (printClosingReceipt(session)) {
        Services::Session::SessionCloseMark::clear();
        finish(session);
        return;
    }
    Logger::instance()->warning(QStringLiteral("Session %1 tertutup tapi struk setoran gagal dicetak").arg(session.id));
    enterReceiptRecoveryMode(session, tr("Session berhasil ditutup, tetapi struk gagal dicetak. Periksa printer lalu "
                                         "tekan Cetak Ulang Struk."));
}

// Sorts the failure by how far the close got. A refused login ends the dialog, and a request that
// was not sent just shows its error. In the remaining cases the server is asked for the session's
// real state, and the mark stays until that answer comes.
void SessionCloseDialog::onSessionCloseFailed(const QString &error)
{
    using Outcome = SessionApiService::CloseOutcome;
    // Read first, before getSession below puts the same service to work again.
    const Outcome outcome = m_sessionApiService->lastCloseOutcome();
    setLoading(false);
    m_sessionWasClosed = false;
    // Kept for onSessionVerified, which runs later and has to know whether an open session means a
    // refusal or a lost answer.
    m_closeOutcomeUnknown = outcome == Outcome::Unknown;
    Logger::instance()->warning(QStringLiteral("Session close failed: %1").arg(error));
    if (outcome == Outcome::LoginRefused) {
        // The middleware's own word that it did not close it; the tab names the cause, once.
        Services::Session::SessionCloseMark::clear();
        // Emitted before the dialog is rejected, so the listener has the cause before exec()
        // returns. requestClose then reports false.
        emit loginRefused(error);
        reject();
        return;
    }
    if (outcome == Outcome::NotSent)
        Services::Session::SessionCloseMark::clear();
    if (m_closeOutcomeUnknown)
        showError(tr("Hasil tutup sesi tidak diketahui: tidak ada jawaban yang terbaca dari server (%1). Sesi "
                     "diperiksa ulang ke server; kalau sudah tertutup, struk setoran dicetak.")
                      .arg(error));
    else
        showError(error);
    focusBalance();
    // The close may have gone through with its answer lost.
    if (m_sessionToClose.id > 0 && outcome != Outcome::NotSent)
        m_sessionApiService->getSession(m_sessionToClose.id);
}

// Receives the session as the server has it after a failed close. Still open, the cashier can try
// again; closed, the first request did its work and just the report remains. Status 1 is closed,
// and any other value is treated as open.
void SessionCloseDialog::onSessionVerified(const Models::Session &session)
{
    if (session.status != 1) {
        Logger::instance()->warning(QStringLiteral("Session %1 masih terbuka setelah close gagal").arg(session.id));
        // A refusal leaves nothing to settle; an answer that never came might still be acted on.
        if (!m_closeOutcomeUnknown)
            Services::Session::SessionCloseMark::clear();
        else
            showError(m_errorLabel->text() + QStringLiteral("\n\n")
                      + tr("Sesi masih terbuka di server saat ini. Tutup sesi dapat dicoba lagi."));
        return;
    }
    Logger::instance()->info(QStringLiteral("Session %1 ternyata sudah tertutup di server; cetak struk setoran").arg(session.id));
    // Unlike onSessionClosed, this goes to recovery mode even when the print succeeds. The cashier
    // was shown an error a moment ago and needs to read that the session is closed after all.
    const bool printed = printClosingReceipt(session);
    if (printed)
        Services::Session::SessionCloseMark::clear();
    enterReceiptRecoveryMode(session, printed ? tr("Session sudah tertutup dan setoran tercatat. Struk setoran dicetak.")
                                              : tr("Session sudah tertutup dan setoran tercatat, tetapi struk gagal "
                                                   "dicetak. Periksa printer lalu tekan Cetak Ulang Struk."));
}

// The error of the failed close stays on screen, and the mark stays as it was, because the
// session's state is still unknown.
void SessionCloseDialog::onSessionVerifyFailed(const QString &error)
{
    Logger::instance()->warning(QStringLiteral("Gagal verifikasi keadaan session setelah close gagal: %1").arg(error));
}

bool SessionCloseDialog::printClosingReceipt(const Models::Session &session)
{
    return printClosingReport(session, m_settingsService, m_printService);
}

// Prints the closing report and returns whether the printer took it. It works on its arguments
// alone and uses no member of the dialog. Each missing piece, from the services to an empty
// receipt, is logged and gives false, which the callers answer with a reprint offer.
bool SessionCloseDialog::printClosingReport(const Models::Session &session,
                                            Services::Config::SettingsService *settingsService,
                                            Services::Print::PrintService *printService)
{
    Logger *log = Logger::instance();
    if (!printService || !settingsService) {
        log->warning(QStringLiteral("PrintService or SettingsService not available for closing receipt"));
        return false;
    }
    const QString printer = settingsService->getPrinterName();
    if (printer.isEmpty()) {
        log->warning(QStringLiteral("No printer configured. Closing receipt will not be printed."));
        return false;
    }
    if (!printService->hasPrinter(printer)) {
        log->warning(QStringLiteral("Printer '%1' not found. Closing receipt will not be printed.").arg(printer));
        return false;
    }
    const QByteArray bytes = Services::Print::ReceiptService::generateClosingReceipt(session, settingsService);
    if (bytes.isEmpty()) {
        log->warning(QStringLiteral("Failed to generate closing receipt content"));
        return false;
    }
    log->info(QStringLiteral("Printing closing receipt to printer: %1").arg(printer));
    // The report counts as printed only when the printer took it; the print runs to its end before returning.
    bool completed = false;
    // The print call's own result is not used here; the printCompleted signal sets the flag while
    // printReceiptRaw runs. The lambda holds a reference to a local variable, so the connection
    // must be cut before this method returns, or a later print would write to a variable that no
    // longer exists.
    const QMetaObject::Connection done = QObject::connect(printService, &Services::Print::PrintService::printCompleted,
                                                          printService, [&completed] { completed = true; });
    printService->printReceiptRaw(printer, bytes);
    QObject::disconnect(done);
    if (!completed)
        log->warning(QStringLiteral("Closing receipt was not taken by printer: %1").arg(printer));
    return completed;
}

// Turns the form into a finish-or-reprint view for a session that is closed on the server. It sets
// m_sessionWasClosed again, because onSessionCloseFailed may have reset it, and keeps the session
// for the reprint and for finish().
void SessionCloseDialog::enterReceiptRecoveryMode(const Models::Session &session, const QString &message)
{
    m_sessionWasClosed = true;
    m_recoveryMode = true;
    m_closedSession = session;
    // Must come before the fields are disabled, since setLoading(false) enables them again.
    setLoading(false);
    showNotice(message);
    m_closingBalanceEdit->setEnabled(false);
    m_notesEdit->setEnabled(false);
    m_cashCountButton->setEnabled(false);
    m_reprintButton->show();
    m_reprintButton->setEnabled(true);
    m_closeButton->setText(tr("Selesai (Enter)"));
    m_closeButton->setEnabled(true);
    // A closed session cannot be cancelled, so finishing is the way out. The focus moves to that
    // button because the balance field, now disabled, can no longer hold it.
    m_cancelButton->hide();
    m_closeButton->setFocus(Qt::OtherFocusReason);
}

void SessionCloseDialog::onReprintClicked()
{
    const Models::Session &s = m_closedSession;
    // isActive does not fit here, because it wants status 0 and this session is closed. The ids
    // alone show that a session was stored.
    if (s.id <= 0 || s.machineId <= 0 || s.userId <= 0) {
        showError(tr("Tidak ada data session untuk dicetak."));
        return;
    }
    // A successful print settles the close, so the mark goes. The dialog stays in recovery mode
    // either way: the cashier can print another copy or, after a failure, try again.
    if (printClosingReceipt(s)) {
        Services::Session::SessionCloseMark::clear();
        showNotice(tr("Struk setoran dicetak ulang."));
    }
    else {
        showError(tr("Gagal mencetak struk. Periksa printer lalu coba lagi."));
    }
}

// Opens the cash count and copies its total into the balance field when it is accepted; cancelling
// leaves the amount as it was. Both dialogs are guarded, since the count is a child of this one
// and either may be gone when exec() returns.
void SessionCloseDialog::onCashCountClicked()
{
    QPointer<CashCountDialog> count = new CashCountDialog(this);
    QPointer<SessionCloseDialog> guard(this);
    const int result = count->exec();
    if (!guard)
        return;
    if (count && result == QDialog::Accepted)
        m_closingBalanceEdit->setValue(count->getTotalCash());
    if (count)
        count->deleteLater();
    focusBalance();
}

// The one exit that accepts the dialog for a closed session. It tells listeners first and then
// accepts, so they have the session before exec() returns in requestClose.
void SessionCloseDialog::finish(const Models::Session &session)
{
    // Finished without the report printed: the cashier chose to go on without it.
    Services::Session::SessionCloseMark::clear();
    if (!m_closedEmitted) {
        // Set before the signal, so a slot that leads back into this dialog cannot emit it twice.
        // The guard covers a slot that destroys the dialog.
        m_closedEmitted = true;
        QPointer<SessionCloseDialog> guard(this);
        emit sessionClosed(session);
        if (!guard)
            return;
    }
    accept();
}

// Disabled widgets stop the mouse, while m_busy stops the shortcuts and keys that bypass them;
// both must change together. Calling it with false enables the whole form, whatever state the
// fields had before.
void SessionCloseDialog::setLoading(bool loading)
{
    m_busy = loading;
    m_progressBar->setVisible(loading);
    m_closeButton->setEnabled(!loading);
    m_cancelButton->setEnabled(!loading);
    m_closingBalanceEdit->setEnabled(!loading);
    m_cashCountButton->setEnabled(!loading);
    m_notesEdit->setEnabled(!loading);
}

void SessionCloseDialog::showError(const QString &text)
{
    // The label is shared with showNotice, which paints it green, so the error style has to be set
    // again each time.
    m_errorLabel->setStyleSheet(StyleManager::getErrorBoxStyle());
    m_errorLabel->setText(text);
    m_errorLabel->show();
    growToFit();
}

void SessionCloseDialog::growToFit()
{
    // A message must not squeeze the session card.
    if (!isVisible())
        return;
    layout()->activate();
    // The wanted height is capped at kRoomHeight, but the layout's minimum wins over the cap. With
    // a hint of 700, a minimum of 640 and a cap above both, a dialog 620 high grows to 700. It
    // does not shrink again when the message goes.
    const int needed = qMax(qMin(sizeHint().height(), kRoomHeight), layout()->minimumSize().height());
    if (needed > height())
        resize(width(), needed);
}

void SessionCloseDialog::showNotice(const QString &text)
{
    // Replaces the error style with a green one in the same label, so a notice takes the place of
    // an earlier error instead of standing beside it.
    m_errorLabel->setStyleSheet(QStringLiteral("QLabel {  background-color: %1;  color: white;  border-radius: 6px;  "
                                               "padding: 8px 12px;  font-weight: 600;}")
                                    .arg(QStringLiteral("#2E7D32")));
    m_errorLabel->setText(text);
    m_errorLabel->show();
    growToFit();
}

// For the caller to use when the session could not be read again before opening, so the cashier
// knows the figures may be out of date. The note takes up height, so the dialog is measured again
// after it is shown.
void SessionCloseDialog::noteFiguresAtLogin(const QString &why)
{
    m_figuresNoteLabel->setText(
        tr("Angka di bawah adalah angka saat login: sesi tidak dapat dibaca ulang dari server (%1).").arg(why));
    m_figuresNoteLabel->show();
    fitToRoom();
}

// Empties the shared message label, which removes a notice as well as an error. The dialog keeps
// its current size.
void SessionCloseDialog::clearError()
{
    m_errorLabel->hide();
    m_errorLabel->clear();
}

} // namespace Tillora::UI::Dialogs
