#pragma once

#include "repositories/layaway_repository.h"

#include <QHash>
#include <QWidget>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;
class LayawayTile;

/**
 * "Apartados": every layaway, newest first, with its client, status, total, due date and, while it is
 * open, the balance still owed. Each row's menu shows its products, takes a payment into this device's
 * open shift, hands a paid layaway over ("Marcar entregado") or cancels it with a reason, putting its
 * goods back and refunding its cash through the open shift. Layaways are created from quotes.
 */
class LayawaysScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LayawaysScreen(AppServices& services, QWidget* parent = nullptr);

private:
    void showLayaways(const std::vector<LayawayWithClient>& layaways);
    LayawayTile* tileFor(const LayawayWithClient& entry);
    /** "Apartado " + folio with one row per item and "Cerrar". */
    void showItems(const Layaway& layaway);
    void openItemsDialog(const Layaway& layaway, const std::vector<LayawayItem>& items);
    void deliver(const Layaway& layaway);
    /** Asks for the reason ("Motivo obligatorio") and cancels; a blank reason does nothing. */
    void _cancel(const Layaway& layaway);
    void cancelInOpenShift(const Layaway& layaway, const QString& reason);

    AppServices& _services;
    AsyncView* _view;
    QWidget* _list;
    QVBoxLayout* _rows;
    QLabel* _empty;
    QHash<QString, LayawayTile*> _tiles;
};

} // namespace korvel
