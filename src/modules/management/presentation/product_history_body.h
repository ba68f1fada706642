#pragma once

#include "database/tables/products_table.h"
#include "repositories/catalog_watches.h"

#include <QWidget>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QListView;
class QTabWidget;

namespace korvel {

class AppServices;
class AsyncView;

/**
 * One product's history on the kardex page: a header with its live stock (the family's pool for a
 * product of a shared family), and three tabs: "Kardex" (its stock movements with totals and a type
 * filter; a click on a movement opens its detail), "Precios y costos" and "Auditoría" (its other
 * changes). All lists follow the history as it grows.
 */
class ProductHistoryBody : public QWidget
{
    Q_OBJECT

public:
    explicit ProductHistoryBody(AppServices& services, QWidget* parent = nullptr);

    /**
     * Shows @p product limited to [from, to). Another product than before resets the filter to
     * "Todos"; a new range for the same product keeps the filter and the open tab.
     */
    void show(const Product& product, const std::optional<QDateTime>& from, const std::optional<QDateTime>& to);
    /** Back to the first tab and "Todos", for the next product shown after none was. */
    void restart();

    QTabWidget* tabs() const { return _tabs; }
    QComboBox* filter() const { return _filter; }
    /** Moves to the next tab, wrapping around. */
    void nextTab();

private:
    void watchStock();
    void showHeader();
    void showKardex(const std::vector<KardexEntry>& entries);
    void refreshKardex();
    void showHistory(QListView* list, bool prices, const std::vector<ProductAuditEntry>& entries);
    void openMovement(int row);
    bool isShared() const;

    AppServices& _services;
    QLabel* _name;
    QLabel* _subtitle;
    QTabWidget* _tabs;
    AsyncView* _kardexView;
    QLabel* _metrics[4];
    QComboBox* _filter;
    QListView* _movements;
    QLabel* _noMovements;
    AsyncView* _pricesView;
    QListView* _prices;
    AsyncView* _auditView;
    QListView* _audit;
    WatchQuery<std::vector<KardexEntry>>* _kardexWatch = nullptr;
    WatchQuery<std::vector<ProductAuditEntry>>* _pricesWatch = nullptr;
    WatchQuery<std::vector<ProductAuditEntry>>* _auditWatch = nullptr;
    QObject* _stockWatch = nullptr;
    std::optional<Product> _product;
    std::optional<double> _quantity;
    bool _quantityFailed = false;
    std::vector<KardexEntry> _entries;
    /** The positions in _entries of the movements the filter lets through, as listed. */
    std::vector<size_t> _shown;
};

} // namespace korvel
