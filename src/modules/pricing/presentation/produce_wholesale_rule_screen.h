#pragma once

#include "database/tables/categories_table.h"
#include "database/tables/products_table.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QWidget>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace korvel {

class AppServices;
class BusyButton;

/**
 * "Mayoreo frutas y verduras", a full page: gives the ticked fruit and vegetable products (those with
 * a wholesale price) the rule "Mayoreo por kg" from a number of kilograms. Until the user ticks,
 * unticks or uses "Todos"/"Ninguno", every listed product with a wholesale price is ticked. The lists
 * stay live. The write re-checks the user's right on the database worker.
 */
class ProduceWholesaleRuleScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ProduceWholesaleRuleScreen(AppServices& services, QWidget* parent = nullptr);

    /** The minimum quantity typed: trimmed, "," as "."; nothing when it does not read. */
    std::optional<double> minQuantity() const;

private:
    void showLists();
    void rebuildRows();
    void refresh();
    void setSelection(QSet<QString> selection);
    void apply();

    AppServices& _services;
    QMap<QString, QString> _overrides;
    std::optional<std::vector<Category>> _categories;
    std::optional<std::vector<Product>> _products;
    std::vector<Product> _listed;
    std::optional<QString> _department;
    std::optional<QSet<QString>> _selection;
    QStackedWidget* _pages;
    QLabel* _status;
    QComboBox* _departments;
    QLineEdit* _quantity;
    QLabel* _counts;
    QPushButton* _all;
    QPushButton* _none;
    QWidget* _rows;
    QVBoxLayout* _rowsLayout;
    QHash<QString, QCheckBox*> _ticks;
    BusyButton* _applyButton;
};

} // namespace korvel
