/*
 * Turns a leftover close mark into one Result. resume() reads the mark, asks the middleware for
 * that session and sorts the reply; a closed session is handed to offerReport(), which asks the
 * cashier and prints. The mark decides whether a later run asks again, so it is cleared just where
 * the matter is settled (printed, declined, still open, unknown, or unreadable) and kept on
 * postponement or a missing answer. All of it runs synchronously, with the message boxes over the
 * caller's widget.
 */
#include "ui/dialogs/sessioncloserecovery.h"

#include "config/configmanager.h"
#include "models/apiresponse.h"
#include "models/middlewareanswer.h"
#include "network/apiclient.h"
#include "network/httpclient.h"
#include "services/config/settingsservice.h"
#include "services/print/printservice.h"
#include "services/session/sessionclosemark.h"
#include "ui/common/plainmessagebox.h"
#include "ui/dialogs/sessionclosedialog.h"
#include "utils/logger.h"

#include <QMessageBox>
#include <QPushButton>

namespace Tillora::UI::Dialogs {

using Services::Session::SessionCloseMark;
using Utils::Logger;

SessionCloseRecovery::SessionCloseRecovery(QObject *parent)
    : QObject(parent)
{
    // The config manager is a shared instance and has no parent here. The other objects are
    // children of this one and go with it.
    m_configManager = Config::ConfigManager::instance();
    m_httpClient = new Network::Http::HttpClient(this);
    m_apiClient = new Network::Api::ApiClient(m_httpClient, this);
    m_settingsService = new Services::Config::SettingsService(m_configManager, this);
    m_printService = new Services::Print::PrintService(this);
    // The print service works with the same settings service that offerReport() passes to
    // printClosingReport().
    m_printService->setSettingsService(m_settingsService);
}

SessionCloseRecovery::Result SessionCloseRecovery::resume(QWidget *parent)
{
    // Checked apart from reading, so that having no mark passes silently while an unreadable one
    // is logged.
    if (!SessionCloseMark::exists())
        return Result::NothingMarked;
    const SessionCloseMark mark = SessionCloseMark::read();
    // An unreadable mark names no session to ask for. Left in place it would be met again on each
    // run, so it is removed.
    if (!mark.isValid()) {
        Logger::instance()->warning(QStringLiteral("SessionCloseRecovery::resume - unreadable close mark removed"));
        SessionCloseMark::clear();
        return Result::NothingMarked;
    }
    const QString token = m_configManager ? m_configManager->getAccessToken() : QString();
    // Without a token no request is sent; an empty response takes the place of the reply and goes
    // through the same checks.
    const Models::ApiResponse reply = token.isEmpty() ? Models::ApiResponse()
                                                      : m_apiClient->getSession(token, mark.sessionId);
    if (reply.success) {
        const Models::Session session = Models::Session::fromVariantMap(reply.data);
        // Any status other than 0 counts as closed. The id must be the marked one as well: if
        // session 41 was marked and the reply holds 40, neither id test passes and the mark is not
        // cleared on the strength of another session.
        if (session.id == mark.sessionId && session.status != 0) {
            Logger::instance()->info(
                QStringLiteral("SessionCloseRecovery::resume - session %1 was closed; its report not yet printed")
                    .arg(mark.sessionId));
            return offerReport(session, parent);
        }
        if (session.id == mark.sessionId) {
            Logger::instance()->warning(
                QStringLiteral("SessionCloseRecovery::resume - session %1 is still open: the close did not go through")
                    .arg(mark.sessionId));
            // Cleared before the message is shown, so the outcome does not depend on the box being
            // answered.
            SessionCloseMark::clear();
            PlainMessageBox::warning(parent, tr("Tutup Sesi Tidak Tercatat"),
                                     tr("Tutup sesi %1 tidak tercatat di server: sesi masih terbuka. Hitung kas lalu "
                                        "tutup sesi lagi dengan F12.")
                                         .arg(mark.sessionId));
            return Result::StillOpen;
        }
    }
    // The status code alone is not enough: the reply must also count as the middleware's own
    // refusal before the mark is given up for good.
    if (Models::MiddlewareAnswer::isRefusal(reply) && reply.statusCode == 404) {
        Logger::instance()->warning(
            QStringLiteral("SessionCloseRecovery::resume - session %1 unknown to the middleware").arg(mark.sessionId));
        SessionCloseMark::clear();
        PlainMessageBox::warning(parent, tr("Tutup Sesi Tidak Tercatat"),
                                 tr("Sesi %1 tidak ditemukan di server; struk setorannya tidak dapat dicetak.")
                                     .arg(mark.sessionId));
        return Result::NotFound;
    }
    // No readable answer: the mark stays for the next login.
    const QString why = reply.message.isEmpty() ? tr("tidak ada jawaban") : reply.message;
    Logger::instance()->warning(QStringLiteral("SessionCloseRecovery::resume - session %1 not checked (HTTP %2): %3")
                                    .arg(mark.sessionId)
                                    .arg(reply.statusCode)
                                    .arg(why));
    PlainMessageBox::warning(parent, tr("Struk Setoran Tertunda"),
                             tr("Tutup sesi %1 belum dapat diperiksa ke server (%2). Diperiksa lagi pada login "
                                "berikutnya.")
                                 .arg(mark.sessionId)
                                 .arg(why));
    return Result::NotChecked;
}

// Asks first, then prints. The mark is cleared when the cashier declines or the print succeeds;
// each way of postponing leaves it for the next login.
SessionCloseRecovery::Result SessionCloseRecovery::offerReport(const Models::Session &closed, QWidget *parent)
{
    QMessageBox offer(QMessageBox::Question, tr("Cetak Struk Setoran"),
                      tr("Sesi %1 sudah ditutup di server, tetapi struk setorannya belum dicetak.").arg(closed.id),
                      QMessageBox::NoButton, parent);
    offer.setInformativeText(tr("Setoran tercatat: %1. Cetak struk setoran sekarang?")
                                 .arg(SessionCloseDialog::formatCurrency(closed.closingBalance)));
    QPushButton *print = offer.addButton(tr("Cetak (Enter)"), QMessageBox::AcceptRole);
    QPushButton *later = offer.addButton(tr("Nanti (Esc)"), QMessageBox::RejectRole);
    QPushButton *skip = offer.addButton(tr("Tidak Dicetak"), QMessageBox::DestructiveRole);
    // Enter prints. Escape and the window's close button count as "Nanti", so leaving the box
    // without a choice does not drop the report.
    offer.setDefaultButton(print);
    offer.setEscapeButton(later);
    offer.exec();
    if (offer.clickedButton() == skip) {
        Logger::instance()->warning(
            QStringLiteral("SessionCloseRecovery - report of session %1 declined by the cashier").arg(closed.id));
        SessionCloseMark::clear();
        return Result::Declined;
    }
    // Tested as "not print" rather than "is later", so that no clicked button at all also means
    // postponed.
    if (offer.clickedButton() != print) {
        Logger::instance()->info(
            QStringLiteral("SessionCloseRecovery - report of session %1 put off to the next login").arg(closed.id));
        return Result::PrintPostponed;
    }
    // There is no limit on attempts: each failed print asks again, and the loop is left by a
    // successful print or by postponing.
    for (;;) {
        if (SessionCloseDialog::printClosingReport(closed, m_settingsService, m_printService)) {
            // Cleared after the print has succeeded. Should the program end between the two steps,
            // the report is offered once more instead of being lost.
            SessionCloseMark::clear();
            return Result::Printed;
        }
        QMessageBox failed(QMessageBox::Warning, tr("Struk Gagal Dicetak"),
                           tr("Struk setoran sesi %1 gagal dicetak. Periksa printer.").arg(closed.id),
                           QMessageBox::NoButton, parent);
        QPushButton *again = failed.addButton(tr("Coba Lagi (Enter)"), QMessageBox::AcceptRole);
        QPushButton *postpone = failed.addButton(tr("Nanti (Esc)"), QMessageBox::RejectRole);
        failed.setDefaultButton(again);
        failed.setEscapeButton(postpone);
        failed.exec();
        if (failed.clickedButton() != again) {
            Logger::instance()->info(
                QStringLiteral("SessionCloseRecovery - report of session %1 put off to the next login").arg(closed.id));
            return Result::PrintPostponed;
        }
    }
}

} // namespace Tillora::UI::Dialogs
