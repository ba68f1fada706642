#pragma once

#include "database/tables/sales_table.h"

#include <QWidget>
#include <optional>

namespace korvel {

class AppServices;
class AsyncView;

/**
 * One stored sale's receipt as a page of its own ("Ticket"), with a "Nueva venta" button that closes it.
 * Opening it counts as a reprint: the first time the sale is shown, one audit row is written, and no more
 * while the page stays open.
 */
class TicketScreen : public QWidget
{
    Q_OBJECT

public:
    TicketScreen(AppServices& services, QString saleId, QWidget* parent = nullptr);
    ~TicketScreen() override;

private:
    void show(const std::optional<Sale>& sale);
    void logReprint(const Sale& sale);

    AppServices& _services;
    QString _saleId;
    AsyncView* _view;
    bool _reprintLogged = false;
};

} // namespace korvel
