#pragma once

#include "database/tables/families_table.h"
#include "repositories/product_with_stock.h"

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;
class BusyButton;
class FieldErrorLabel;

/**
 * "Inventario: <familia>": goods received for a whole family on one page. A family with one shared
 * stock gets one quantity for its bag; a family whose members keep their own stock ("individual",
 * "detailed") gets one quantity per member, typed down the list with Enter (Enter in the last one
 * saves). "Guardar entrada" saves and closes the page; a refused save keeps what was typed and shows
 * why. Without "receive_inventory" the page shows only that the user may not receive goods.
 */
class FamilyInventoryEntryScreen : public QWidget
{
    Q_OBJECT

public:
    FamilyInventoryEntryScreen(AppServices& services, const Family& family, QWidget* parent = nullptr);

    /** Above this, a quantity (or the sum of a detailed entry) is confirmed with the mouse. */
    static constexpr double LargeQuantity = 500;

    bool isDetailed() const;

private:
    QWidget* buildSharedForm();
    QWidget* buildDetailedForm();
    void refreshSharedLine();
    void showMembers(const std::vector<ProductWithStock>& members);
    void rebuildMemberRows();
    QLineEdit* fieldFor(const QString& productId);
    void refreshRemaining(const QString& productId);
    void onMemberEnter(const QString& productId);
    void save();
    void submitShared();
    void submitDetailed();
    void writeShared(double quantity);
    void writeDetailed(const std::vector<std::pair<QString, double>>& quantities);
    void closePage();

    AppServices& _services;
    const Family _family;
    BusyButton* _save = nullptr;

    // Shared form
    QLineEdit* _sharedField = nullptr;
    FieldErrorLabel* _sharedError = nullptr;
    QLabel* _sharedLine = nullptr;
    std::optional<double> _bag;

    // Detailed form
    AsyncView* _membersView = nullptr;
    std::vector<ProductWithStock> _members;
    /** One field per member ever shown, kept across list updates so typed values survive. */
    QHash<QString, QLineEdit*> _fields;
    /** The line under each member's field, kept with the field. */
    QHash<QString, FieldErrorLabel*> _fieldErrors;
    QHash<QString, QLabel*> _remaining;
    QHash<QString, QLabel*> _current;
    /** Product ids in the order their fields were made. */
    QStringList _fieldOrder;
    bool _firstFocusGiven = false;
};

} // namespace korvel
