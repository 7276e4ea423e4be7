#pragma once

#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

class QDialog;
class QLabel;
class QTableWidget;

namespace Tillora::Network::Http {
class HttpClient;
}
namespace Tillora::Network::Api {
class ApiClient;
}
namespace Tillora::Services::Promotion {
class PromotionApiService;
}
namespace Tillora::Services::WebSocket {
class WebSocketEventHandler;
}

namespace Tillora::UI::Widgets {

class PaginationWidget;

// The read-only promotions page: the middleware's active loyalty programs in
// a paged table, and one program's rules and rewards in a modal detail dialog
// (Enter on a row or a click). It owns its HTTP client, API client and
// promotion service, so it shares nothing with the cashier tabs' engine.
//
// Every request is synchronous: the answer is in the table (or the error
// label) before the call returns. showProgress(true) starts each list or
// detail request and showProgress(false) ends it. A page change asked for
// while a request waits (the HTTP wait runs the event loop) is held and made
// once that request has returned, so requests never overlap; row clicks
// during a wait are dropped.
//
// The event handler (the application's push-event handler) is not owned and
// may be null; a master-data change of promotions reloads the page shown.
class PromotionWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit PromotionWidget(Services::WebSocket::WebSocketEventHandler *eventHandler, QWidget *parent = nullptr);
    ~PromotionWidget() override;

    // "dd/MM/yyyy" for an ISO date or date-time, "No date" for an empty text,
    // "null" or "false", anything else unchanged.
    static QString formatDate(const QString &date);
    static int calculateMaxPage(int totalCount, int itemsPerPage);

    // Builds and runs the modal detail dialog; returns when it has closed.
    // One dialog at a time; it is deleted after it closes.
    void showDetailDialog(const QVariantMap &promotion, const QVariantList &rules, const QVariantList &rewards);
    // The dialog's content (information, rules, rewards): a new widget
    // without parent for the caller's scroll area to own.
    QWidget *createDetailDialogContent(const QVariantMap &promotion, const QVariantList &rules,
                                       const QVariantList &rewards) const;

    int currentPage() const { return m_currentPage; }
    int itemsPerPage() const { return m_itemsPerPage; }
    int totalCount() const { return m_totalCount; }
    QDialog *detailDialog() const { return m_detailDialog; }

signals:
    void showProgress(bool show);

public slots:
    void onPageChanged(int page);
    void onPerPageChanged(int itemsPerPage);
    void onPromotionsLoaded(const QVariantList &promotions, int totalCount);
    void onPromotionsLoadFailed(const QString &errorMessage);
    void onPromotionDetailsLoaded(const QVariantList &rules, const QVariantList &rewards);
    void onPromotionDetailsLoadFailed(const QString &errorMessage);
    void onTableItemClicked(int row, int column);
    void onDetailDialogClosed();
    void onMasterdataUpdated(const QString &type, const QVariantMap &data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupUI(Services::WebSocket::WebSocketEventHandler *eventHandler);
    void updateTable(const QVariantList &promotions);
    void fitColumns();
    void loadPromotions();
    void requestPage();
    void showError(const QString &text);
    // A label of StyleManager::createLabel goes into a layout through its icon container when it has one.
    static QWidget *placeOf(QLabel *label);

    QTableWidget *m_table = nullptr;
    PaginationWidget *m_pagination = nullptr;
    QLabel *m_errorLabel = nullptr;
    QPointer<QDialog> m_detailDialog;
    Network::Http::HttpClient *m_httpClient = nullptr;
    Network::Api::ApiClient *m_apiClient = nullptr;
    Services::Promotion::PromotionApiService *m_promotionService = nullptr;
    int m_currentPage = 0;
    int m_itemsPerPage = 25;
    int m_totalCount = 0;
    QVariantMap m_selectedPromotion;
    bool m_requestWaiting = false;
    bool m_pageRequestHeld = false;
};

} // namespace Tillora::UI::Widgets
