#pragma once

#include "database/tables/families_table.h"
#include "database/tables/products_table.h"

#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace korvel {

class AppServices;
class AsyncView;

/**
 * One family, kept live: its stock (for the modes that keep a family total), its members, "Asignar" to
 * bring products in, and its history. The title bar edits or deletes it; a family that products still
 * name is not deleted and the reason shows.
 */
class FamilyDetailScreen : public QWidget
{
    Q_OBJECT

public:
    FamilyDetailScreen(AppServices& services, const QString& familyId, QWidget* parent = nullptr);

    void openForm();
    void openAssign();
    void confirmDelete();

private:
    void showFamily(const std::optional<Family>& family);
    void watchStock(const Family& family);
    void showMembers(const std::vector<Product>& members);
    void deleteFamily();
    void close();

    AppServices& _services;
    const QString _familyId;
    std::optional<Family> _family;
    QStackedWidget* _pages;
    QLabel* _missing;
    QLabel* _title;
    QWidget* _stockHeader;
    AsyncView* _stockView;
    QLabel* _stockQuantity;
    QPushButton* _addStock;
    QLabel* _noMembers;
    QListWidget* _members;
    std::vector<Product> _memberRows;
    QObject* _stockWatch = nullptr;
    QObject* _memberWatches = nullptr;
};

} // namespace korvel
