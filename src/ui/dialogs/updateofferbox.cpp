/*
 * Builds the warning box with the three versions, runs it and reports whether the update button
 * was pressed. A runner set beforehand takes the place of exec() and stays in force for later
 * calls.
 */
#include "ui/dialogs/updateofferbox.h"

#include <QMessageBox>
#include <QPushButton>

namespace Tillora::UI::Dialogs {

namespace {

// A function-local static is built on first use, so it does not depend on the order in which
// static objects start.
UpdateOfferBox::BoxRunner &boxRunner()
{
    static UpdateOfferBox::BoxRunner runner;
    return runner;
}

} // namespace

void UpdateOfferBox::setBoxRunner(BoxRunner runner)
{
    boxRunner() = std::move(runner);
}

bool UpdateOfferBox::ask(QWidget *parent, const QString &current, const QString &minimum, const QString &latest)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(tr("Update Tersedia"));
    box.setText(tr("Versi Tillora sudah tertinggal."));
    box.setInformativeText(tr("Versi terinstall : %1\n"
                              "Versi minimum   : %2\n"
                              "Versi terbaru   : %3\n"
                              "\n"
                              "Klik \"Update Sekarang\" untuk pasang versi terbaru otomatis, atau \"Lanjutkan\" untuk update nanti.")
                               .arg(current, minimum, latest));
    QPushButton *updateNow = box.addButton(tr("Update Sekarang"), QMessageBox::AcceptRole);
    box.addButton(tr("Lanjutkan"), QMessageBox::RejectRole);
    box.setDefaultButton(updateNow);
    QAbstractButton *chosen = nullptr;
    if (boxRunner()) {
        chosen = boxRunner()(box);
    } else {
        box.exec();
        chosen = box.clickedButton();
    }
    // Comparing pointers makes a null result, from a runner that pressed nothing, count as no.
    return chosen == updateNow;
}

} // namespace Tillora::UI::Dialogs
