#pragma once

#include "database/tables/categories_table.h"

#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;

namespace korvel {

class AppServices;
class AsyncView;
class CategoryDepartmentOverridesRepository;

/**
 * "Categorías": every category, archived ones included, with its department (the owner's choice or
 * the one its name suggests). A category opens its actions: rename, department, archive or restore,
 * delete when no product uses it. "Categorías inteligentes" adds the usual categories of a shop that
 * are missing. Failures show as "Error: " and their reason; nothing half-applies.
 */
class CategoryManagementScreen : public QWidget
{
    Q_OBJECT

public:
    explicit CategoryManagementScreen(AppServices& services, QWidget* parent = nullptr);
    ~CategoryManagementScreen() override;

    void createSmartCategories();
    void createCategory();
    void openActions(int row);
    void rename(const Category& category);
    void editDepartment(const Category& category);
    void setArchived(const Category& category, bool archived);
    void confirmDelete(const Category& category);

private:
    void showCategories(const std::vector<Category>& categories);
    void refreshTiles();
    /** Runs @p write on the worker; its failure shows as "Error: " and the reason. */
    template <typename Write> void submit(Write write);

    AppServices& _services;
    std::unique_ptr<CategoryDepartmentOverridesRepository> _overrides;
    AsyncView* _view;
    QLabel* _empty;
    QListWidget* _list;
    std::vector<Category> _categories;
};

} // namespace korvel
