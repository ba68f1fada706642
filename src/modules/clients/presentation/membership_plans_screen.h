#pragma once

#include "database/tables/products_table.h"

#include <QWidget>
#include <vector>

namespace korvel {

class AppServices;
class AsyncView;
class FloatingActionButton;

/**
 * "Planes de membresía": the plans on offer by name with their length and price, and "Nuevo plan" to
 * create one. Plans are sold from the clients screen; this screen neither sells nor edits them. A
 * refused creation shows its message in the snack bar.
 */
class MembershipPlansScreen : public QWidget
{
    Q_OBJECT

public:
    explicit MembershipPlansScreen(AppServices& services, QWidget* parent = nullptr);

private:
    void showPlans(const std::vector<Product>& plans);
    QWidget* planRow(const Product& plan);
    void _showAddPlanDialog();

    AppServices& _services;
    AsyncView* _view;
    FloatingActionButton* _newPlanButton;
};

} // namespace korvel
