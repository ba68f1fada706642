#pragma once

#include "repositories/reports_repository.h"

#include <QWidget>
#include <vector>

namespace korvel {

class AppServices;
class AsyncView;
class SegmentedChoice;

/**
 * "Sin movimiento": the products without a completed sale in the last 15, 30 or 60 days, never sold
 * first, with their stock; a user who may delete products archives one on the spot, after confirming.
 */
class StaleProductsTab : public QWidget
{
    Q_OBJECT

public:
    explicit StaleProductsTab(AppServices& services, QWidget* parent = nullptr);

    int days() const { return _days; }
    void setDays(int days);

private:
    void load();
    void showProducts(const std::vector<StaleProduct>& products);
    QWidget* card(const StaleProduct& product, bool canArchive);
    void archive(const StaleProduct& product);

    AppServices& _services;
    int _days = 30;
    int _generation = 0;
    std::vector<StaleProduct> _shown;
    bool _loaded = false;
    SegmentedChoice* _choice;
    AsyncView* _view;
};

} // namespace korvel
