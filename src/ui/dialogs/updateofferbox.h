#pragma once

#include <QCoreApplication>
#include <QString>
#include <functional>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace Tillora::UI::Dialogs {

// The start-up question of the version gate: this build is older than the
// middleware accepts, update now or go on. The gate decides whether to ask;
// the program registers ask() as the gate's question.
class UpdateOfferBox final
{
    Q_DECLARE_TR_FUNCTIONS(Tillora::UI::Dialogs::UpdateOfferBox)
public:
    UpdateOfferBox() = delete;

    // Modal warning box with the three versions; true when the cashier chose
    // "Update Sekarang", false for "Lanjutkan" or a closed box.
    static bool ask(QWidget *parent, const QString &current, const QString &minimum, const QString &latest);

    // Seam for tests; the shipped program never calls it. It gets the built
    // box instead of QMessageBox::exec and returns the button pressed (or
    // none). An empty value restores exec().
    using BoxRunner = std::function<QAbstractButton *(QMessageBox &box)>;
    static void setBoxRunner(BoxRunner runner);
};

} // namespace Tillora::UI::Dialogs
