#pragma once

#include "repositories/negative_stock_item.h"

#include <QWidget>
#include <vector>

class QLabel;
class QStackedWidget;

namespace korvel {

class AppServices;
class AsyncView;
class BusyButton;

/**
 * "Productos negativos": the stock left below zero by sales recorded elsewhere, listed live, and
 * "Poner todos en cero", which after a confirmation records an administrative adjustment of each one
 * up to zero. Only owners, managers and administrators see it; others read who may.
 */
class NegativeStockScreen : public QWidget
{
    Q_OBJECT

public:
    explicit NegativeStockScreen(AppServices& services, QWidget* parent = nullptr);

private:
    void refreshAccess();
    void showItems(const std::vector<NegativeStockItem>& items);
    void confirmReset();
    void reset();

    AppServices& _services;
    QStackedWidget* _pages;
    QLabel* _refusal;
    AsyncView* _view;
    QLabel* _title;
    BusyButton* _resetButton;
    QWidget* _list;
    std::vector<NegativeStockItem> _items;
};

} // namespace korvel
