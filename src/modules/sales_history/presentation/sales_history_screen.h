#pragma once

#include "modules/sales_history/application/sales_history_filters.h"
#include "modules/sales_history/presentation/sales_list_model.h"
#include "repositories/paused_search.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace korvel {

class AppServices;
class RegisterLanService;
class AsyncView;
class SaleTicketPreview;

/**
 * The page on which a cashier finds past sales by day, payment type, register and text: the newest first
 * and, on a window at least 900 pixels wide, the receipt of the selected sale beside the list. On a narrower
 * window choosing a sale opens its receipt as a page of its own. Every opening starts on today with no other
 * filter; the list follows every write to the sales.
 */
class SalesHistoryScreen : public QWidget
{
    Q_OBJECT

public:
    SalesHistoryScreen(AppServices& services, QWidget* parent = nullptr);
    ~SalesHistoryScreen() override;

    /** The width from which the receipt stands beside the list. */
    static constexpr int WideLayoutWidth = 900;

    /** The registers of other devices that are connected now; until the network lists them there are none. */
    void setConnectedRegisters(std::vector<ConnectedRegisterInfo> registers);

    const std::optional<QString>& selectedSaleId() const { return _selectedSaleId; }
    const SalesHistoryFilters& filters() const { return _filters; }

    using Page = SalesPage;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildFilters();
    QWidget* buildResults();
    void rebuildRegisters();
    /** Lists the remote registers connected now and follows their logins and logouts. */
    void followConnectedRegisters(RegisterLanService& remoteRegisters);
    /** Lists what the filters choose now. */
    void search();
    /** Lists what the filters choose once typing rests (a blank text at once). */
    void searchAfterTyping();
    void showFilters();
    void showPage(const Page& page);
    void fillList(const Page& page);
    /** Makes @p row the current, selected and visible one; -1 changes nothing. */
    void markCurrent(int row);
    void select(const QString& saleId);
    void openTicket(const QString& saleId);
    void showPreview();
    void updateLayout();
    void pickDate();
    void setDay(std::optional<QDateTime> day);
    bool isWide() const;
    std::optional<Sale> selectedSale() const;

    AppServices& _services;
    SalesHistoryFilters _filters;
    std::vector<ConnectedRegisterInfo> _connected;
    std::vector<ConnectedRegisterInfo> _registers;
    std::optional<QString> _selectedSaleId;
    PausedSearch<Page>* _search = nullptr;

    QLineEdit* _searchInput;
    QComboBox* _paymentType = nullptr;
    QComboBox* _register = nullptr;
    QPushButton* _dayButton = nullptr;
    QPushButton* _allDays = nullptr;
    AsyncView* _results = nullptr;
    QWidget* _listPanel = nullptr;
    SalesListModel* _model = nullptr;
    QListView* _list = nullptr;
    QLabel* _empty = nullptr;
    QWidget* _divider = nullptr;
    QWidget* _previewHolder = nullptr;
    QPointer<SaleTicketPreview> _preview;
    QLabel* _noSelection = nullptr;
};

} // namespace korvel
