// Shift operations of a cashier tab: the cash drawer, cash in and out, and
// closing the cash session (which ends with a logout).
#include "ui/widgets/cashier/cashierwidget.h"

#include "services/auth/authmanager.h"
#include "services/config/settingsservice.h"
#include "services/print/printservice.h"
#include "services/session/sessionapiservice.h"
#include "services/session/sessionmanager.h"
#include "ui/common/tabwidget.h"
#include "ui/dialogs/cashmovementdialog.h"
#include "ui/dialogs/sessionclosedialog.h"
#include "ui/widgets/cashier/itemtable.h"
#include "utils/logger.h"
#include "utils/print/escpos.h"
#include "ui/common/plainmessagebox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>

namespace Tillora::UI::Widgets {

using Utils::Logger;

// Sends the drawer command straight to the configured receipt printer. When a service is not there
// or no printer is set, only the log tells: the cashier gets no message.
void CashierWidget::onOpenDrawer()
{
    if (!m_printService || !m_settingsService) {
        Logger::instance()->warning(QStringLiteral("PrintService or SettingsService not available for drawer"));
        return;
    }
    const QString printer = m_settingsService->getPrinterName();
    if (printer.isEmpty()) {
        Logger::instance()->warning(QStringLiteral("No printer configured for cash drawer"));
        return;
    }
    // No presence check and no message: the drawer must open as fast as the printer takes bytes.
    Logger::instance()->info(QStringLiteral("Opening cash drawer via printer: %1").arg(printer));
    m_printService->printReceiptRaw(printer, Utils::Print::EscPos::openDrawer(0));
}

void CashierWidget::onCashIn()
{
    runCashMovement(QStringLiteral("in"));
}

void CashierWidget::onCashOut()
{
    runCashMovement(QStringLiteral("out"));
}

// Both cash buttons end here; the string "in" or "out" handed to the dialog is all that tells them
// apart.
void CashierWidget::runCashMovement(const QString &movementType)
{
    // Status 0 is the one status let through, as in onCloseSession(). The null test has to come
    // first because the status is read through the pointer.
    if (!m_currentSession || m_currentSession->status != 0) {
        PlainMessageBox::warning(this, tr("No Session"), tr("No active session. Please open a session first."));
        return;
    }
    // exec() runs its own event loop, in which the dialog may be destroyed along with its parent.
    // The QPointer then reads null and deleteLater() is skipped.
    QPointer<Dialogs::CashMovementDialog> dialog = new Dialogs::CashMovementDialog(m_currentSession->id, movementType, this);
    connect(dialog, &Dialogs::CashMovementDialog::loginRefused, this, &CashierWidget::onLoginRefused);
    dialog->exec();
    if (dialog)
        dialog->deleteLater();
    // Asked after exec() has returned, so an explanation does not open on top of the modal dialog.
    explainRefusedLogin();
}

// Looks first at the open tabs in memory, then at the pending files on disk, and stops at the
// first sale found. It changes nothing, so it can be called at any time.
bool CashierWidget::hasUnfinishedSale() const
{
    // The list starts with this tab, so the check also works when the tab sits in no cashier tab
    // group.
    QList<const CashierWidget *> tabs{this};
    TabWidget *group = enclosingTabWidget();
    if (group && group->type() == TabWidget::Cashier) {
        for (int i = 0; i < group->count(); ++i) {
            if (auto *tab = qobject_cast<const CashierWidget *>(group->widget(i)); tab && tab != this)
                tabs.append(tab);
        }
    }
    // A tab with rows returns at once, so after the loop this set holds the file names of open
    // tabs without rows. What such a file still contains is skipped below: for an open tab the
    // table decides, not the file.
    QSet<QString> ownedFiles;
    for (const CashierWidget *tab : std::as_const(tabs)) {
        if (tab->m_itemTable && tab->m_itemTable->rowCount() > 0)
            return true;
        ownedFiles.insert(QFileInfo(tab->getPendingTransactionFilePath()).fileName());
    }

    // A sale kept on disk by a tab closed earlier is unfinished too.
    const QDir folder(QFileInfo(getPendingTransactionFilePath()).absolutePath());
    // entryList() returns bare names, which is why the set above stores fileName() and not the
    // full path. A name such as pending_transaction_tab_3.json matches the first pattern.
    const QStringList files = folder.entryList(
        {QStringLiteral("pending_transaction_tab_*.json"), QStringLiteral("pending_transaction.json")}, QDir::Files);
    for (const QString &name : files) {
        if (ownedFiles.contains(name))
            continue;
        QFile file(folder.absoluteFilePath(name));
        // A file that cannot be opened is passed over without a log line and does not block the
        // close.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        // object() of a broken or non-object document is an empty object, so the items can be
        // looked up before isObject() is tested.
        const QJsonValue items = document.object().value(QStringLiteral("items"));
        if (!document.isObject() || !items.isArray()) {
            Logger::instance()->warning(
                QStringLiteral("CashierWidget::onCloseSession - unreadable pending file %1 does not block the close").arg(name));
            continue;
        }
        // An empty array is a cart without lines: {"items": []} lets the close go on, one entry in
        // it stops it.
        if (!items.toArray().isEmpty()) {
            Logger::instance()->info(QStringLiteral("CashierWidget::onCloseSession - pending sale in %1").arg(name));
            return true;
        }
    }
    return false;
}

// Passes a row of gates, each of which can end the close: a valid open session, no unfinished
// sale, the cashier's confirmation and a login that is still accepted. Only then does the close
// dialog open; its sessionClosed signal leads to the logout.
void CashierWidget::onCloseSession()
{
    // This raw pointer serves the check below only. The later steps read m_currentSession again,
    // after event loops have run.
    const Models::Session *session = m_currentSession.get();
    if (!session || session->id <= 0 || session->machineId <= 0 || session->userId <= 0 || session->status != 0) {
        PlainMessageBox::warning(this, tr("No Session"), tr("No active session to close. Please open a session first."));
        return;
    }
    if (hasUnfinishedSale()) {
        PlainMessageBox::warning(this, tr("Transaksi Belum Selesai"),
                             tr("Masih ada transaksi yang belum selesai. Selesaikan atau batalkan transaksi terlebih "
                                "dahulu sebelum menutup sesi."));
        return;
    }

    // Reads null once this tab has been destroyed in one of the event loops below. From then on no
    // member may be touched, so self is tested after each wait.
    QPointer<CashierWidget> self(this);
    {
        QMessageBox box(QMessageBox::Warning, tr("Konfirmasi Tutup Sesi"),
                        QStringLiteral("<p style='color:#B71C1C; font-weight:bold; font-size:15px;'>TUTUP SESI KASIR?</p>"
                                       "<p>Anda akan mengakhiri sesi kasir saat ini.</p>"
                                       "<p style='color:#B71C1C; font-weight:bold;'>Pastikan tidak ada transaksi pending "
                                       "dan balance fisik kas sudah dihitung dengan benar.</p>"
                                       "<p>Lanjutkan tutup sesi?</p>"),
                        QMessageBox::NoButton, this);
        box.setTextFormat(Qt::RichText);
        QPushButton *cancel = box.addButton(tr("Batal"), QMessageBox::RejectRole);
        // The ampersand makes Alt+T the shortcut that the text names in brackets; a translation
        // has to keep the two in step.
        QPushButton *confirm = box.addButton(tr("Ya, &Tutup Sesi (Alt+T)"), QMessageBox::AcceptRole);
        confirm->setStyleSheet(QStringLiteral("QPushButton { background-color: #B71C1C; color: white; border: none; "
                                              "border-radius: 6px; padding: 8px 16px; font-weight: 600; }"));
        // Enter and Esc both lead to the cancel button, so a stray key press or a scanner's
        // closing Enter does not end the shift.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        if (!self)
            return;
        if (box.clickedButton() != confirm) {
            Logger::instance()->info(QStringLiteral("Session close cancelled at confirmation gate"));
            return;
        }
    }

    // The dialog shows the shift as it stands now, not as it was loaded at
    // login (sales since then, card and QRIS takings among them).
    Models::Session shown = *m_currentSession;
    // Stays empty when neither signal arrives; read then stays false too, and shown keeps the copy
    // taken at login.
    QString readFailure;
    bool read = false;
    {
        using Services::Session::SessionApiService;
        // The lambdas write to local variables by reference. Both connections are therefore cut
        // right after the call: a later answer would write to variables that no longer exist. Only
        // an answer given before getSession() returns is used.
        QMetaObject::Connection loaded = connect(m_sessionApiService, &SessionApiService::sessionLoaded, this,
                                                 [&](const Models::Session &session) {
                                                     shown = session;
                                                     read = true;
                                                 });
        QMetaObject::Connection failed = connect(m_sessionApiService, &SessionApiService::sessionLoadFailed, this,
                                                 [&](const QString &error) { readFailure = error; });
        m_sessionApiService->getSession(m_currentSession->id);
        disconnect(loaded);
        disconnect(failed);
    }
    if (!self)
        return;
    // A login refused during the read ends the close here, before a dialog opens that would need
    // the same login.
    if (explainRefusedLogin())
        return;
    if (!read)
        Logger::instance()->warning(
            QStringLiteral("CashierWidget::onCloseSession - session %1 not read again, figures of the login shown: %2")
                .arg(m_currentSession->id)
                .arg(readFailure));

    // The close ends in a logout that removes the cashier tabs while this slot
    // and the dialog are still running: both are guarded and deleted later.
    QPointer<Dialogs::SessionCloseDialog> dialog = new Dialogs::SessionCloseDialog(shown, this);
    // A failed read does not stop the close, but the dialog is told that its figures date from the
    // login, and why.
    if (!read)
        dialog->noteFiguresAtLogin(readFailure);
    // This slot runs while dialog->exec() is still on the stack, so the logout it starts happens
    // inside the dialog's event loop.
    connect(dialog, &Dialogs::SessionCloseDialog::sessionClosed, this, &CashierWidget::onSessionClosedFromDialog);
    connect(dialog, &Dialogs::SessionCloseDialog::loginRefused, this, &CashierWidget::onLoginRefused);
    dialog->exec();
    if (dialog)
        dialog->deleteLater();
    if (self)
        explainRefusedLogin();
}

// Reads the closed session for the log before anything is reset, drops the tab's session, then the
// shared one, and logs out last. Nothing may follow logout(), since it removes the cashier tabs,
// this one included.
void CashierWidget::onSessionClosedFromDialog(const Models::Session &closed)
{
    Logger::instance()->info(QStringLiteral("Session %1 closed from CashierWidget, triggering logout").arg(closed.id));
    // Raised before the logout, so whatever the logout sets off in this tab already finds it set.
    m_closingSelf = true;
    m_currentSession.reset();
    Services::Session::SessionManager::instance()->clearSession();
    Services::Auth::AuthManager::instance()->logout();
}

} // namespace Tillora::UI::Widgets
