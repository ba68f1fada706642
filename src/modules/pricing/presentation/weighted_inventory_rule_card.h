#pragma once

#include "database/tables/categories_table.h"

#include <QFrame>
#include <QHash>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace korvel {

class AppServices;

/**
 * "Inventario ponderado": its switch and, while on, one tick per category (shown as departments)
 * whose received goods take the weighted average cost. The categories stay live.
 */
class WeightedInventoryRuleCard : public QFrame
{
    Q_OBJECT

public:
    explicit WeightedInventoryRuleCard(AppServices& services, QWidget* parent = nullptr);

private:
    void refresh();
    void showCategories();

    AppServices& _services;
    QCheckBox* _switch;
    QWidget* _body;
    QProgressBar* _loading;
    QLabel* _message;
    QWidget* _rows;
    std::optional<std::vector<Category>> _categories;
    QHash<QString, QCheckBox*> _ticks;
};

} // namespace korvel
