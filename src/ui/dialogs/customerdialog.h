#pragma once

#include "models/customer.h"
#include "ui/dialogs/searchdialog.h"

#include <functional>

namespace Tillora::Services::Cashier {
class CustomerApiService;
}

namespace Tillora::UI::Widgets {

// The member (customer) search of a sale: name, member id, card code or phone,
// searched through the tab's CustomerApiService from 3 characters on. exec()
// gives 1 when a row was taken (selectedCustomer() then carries its id,
// number, name, address, phone and reward) and 0 on Esc, Cancel or close. A
// search that yields exactly the one member whose card code is the keyword
// takes that member at once, so a scanned card needs no further key.
// The dialog starts empty at every opening, so a new sale can never take the
// previous sale's member, and only the result of the latest keyword is shown
// or taken. The service is not owned and may be null.
class CustomerDialog final : public Dialogs::SearchDialog
{
    Q_OBJECT

public:
    static constexpr int kSearchLimit = 50;
    static constexpr int kMinimumKeyword = 3;

    explicit CustomerDialog(Services::Cashier::CustomerApiService *customerService, QWidget *parent = nullptr);

    Models::Customer selectedCustomer() const { return m_selectedCustomer; }

    // Asked after a failed search: true when the failure was a refused login. Its argument
    // says whether to tell the cashier (once per opening; the owner names the cause and the
    // way out itself). The status line then names only that, not the search's own text.
    using LoginRefusalCheck = std::function<bool(bool tell)>;
    void setLoginRefusalCheck(LoginRefusalCheck check) { m_loginRefusalCheck = std::move(check); }

public slots:
    void onSearch();
    void onItemSelected() override;
    void onCustomersSearched(const QVariantList &customers, int totalCount);
    void onCustomersSearchFailed(const QString &errorMessage);

protected:
    void showEvent(QShowEvent *event) override;
    void runSearch(const QString &keyword) override;
    void fillRow(int row, const QVariantMap &member) override;
    void rowsFilled() override;

private:
    void setupUI();

    Services::Cashier::CustomerApiService *m_customerService;
    Models::Customer m_selectedCustomer;
    LoginRefusalCheck m_loginRefusalCheck;
    bool m_loginRefusalTold = false;
};

} // namespace Tillora::UI::Widgets
