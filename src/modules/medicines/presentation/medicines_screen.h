#pragma once

#include "repositories/medicine_repository.h"

#include <QSet>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;
class MedicineCatalogMenu;
class MedicineListModel;
struct MedicineReceipt;
template <typename Result> class WatchQuery;

/**
 * "Medicamentos": the medicines with their lots, found by name, brand, internal code or lot number;
 * "Por caducar" lists the lots that expire within 90 days or have expired, "Defectuosos" the medicines
 * with a defective lot (or, once a lot number is looked up, with that lot). Lots are received with
 * "Agregar inventario" and marked defective or released from their row; "Nuevo medicamento" opens the
 * product form as a medicine. Every list follows the stored state by itself.
 *
 * The header holds the medicine catalogue menu (export and import of the ".kvm" file).
 *
 * The medicines and their lots are rows of one list view ("medicineList") painted by a delegate, so a
 * pharmacy's thousands of medicines cost no more widgets than three.
 *
 * Keyboard: the search field has the focus first; Tab goes on to the views, the list and the header
 * buttons. In the list the arrows walk the rows; Enter or Space opens or closes a medicine, and on a lot
 * marks it defective or releases it (Right opens, Left closes).
 */
class MedicinesScreen : public QWidget
{
    Q_OBJECT

public:
    enum class Filter
    {
        All,
        Alerts,
        Defective,
    };

    explicit MedicinesScreen(AppServices& services, QWidget* parent = nullptr);

    Filter filter() const { return _filter; }
    /** The list and its rows (tests). */
    QListView* list() const { return _list; }
    MedicineListModel& model() const { return *_model; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFilters();
    QWidget* buildAlertsList();
    QWidget* buildMedicineList();
    /** Opens or closes the medicine of @p row, or marks its lot defective or releases it. */
    void activate(int row);

    void onSearchEdited(const QString& text);
    void watchMedicines();
    void setFilter(Filter filter);
    void lookUpLot();
    void setLotText(const QString& text);
    void showMedicines();
    void showAlerts(const std::vector<MedicineExpiryAlert>& alerts);
    void followPermissions();
    void refreshTabOrder();
    void scheduleMidnight();

    void toggleBatch(const MedicineBatch& batch);
    void openNewMedicine();
    void addInventory();
    void receive(const MedicineReceipt& receipt);

    AppServices& _services;
    Filter _filter = Filter::All;
    QString _search;
    /** The lot looked up in "Defectuosos", trimmed; only Enter sets it. */
    QString _lotText;
    std::optional<std::vector<MedicineWithBatches>> _medicines;
    bool _canReceive = false;

    MedicineCatalogMenu* _catalogMenu = nullptr;
    QPushButton* _newMedicine = nullptr;
    QPushButton* _addInventory = nullptr;
    QLineEdit* _searchField = nullptr;
    QAction* _clearSearch = nullptr;
    QList<QPushButton*> _segments;
    QWidget* _lotRow = nullptr;
    QLineEdit* _lotField = nullptr;
    QAction* _clearLot = nullptr;
    QStackedWidget* _body = nullptr;
    AsyncView* _listView = nullptr;
    MedicineListModel* _model = nullptr;
    QListView* _list = nullptr;
    QLabel* _listEmpty = nullptr;
    AsyncView* _alertsView = nullptr;
    QVBoxLayout* _alertRows = nullptr;
    QLabel* _alertsEmpty = nullptr;
    WatchQuery<std::vector<MedicineWithBatches>>* _watch = nullptr;
    QTimer _midnight;
};

} // namespace korvel
