#pragma once

#include "repositories/layaway_repository.h"

#include <QWidget>
#include <vector>

class QLabel;
class QListView;
class QMenu;

namespace korvel {

class AppServices;
class AsyncView;
class LayawayListModel;

/**
 * "Apartados": every layaway, newest first, with its client, status, total, due date and, while it is
 * open, the balance still owed. Each row's menu shows its products, takes a payment into this device's
 * open shift, hands a paid layaway over ("Marcar entregado") or cancels it with a reason, putting its
 * goods back and refunding its cash through the open shift. Layaways are created from quotes.
 *
 * The layaways are rows of one list view ("layawayList") painted by a delegate, and the balances of the
 * open ones are one read for all of them, so years of layaways cost no more widgets or watches than
 * three. The menu key, Shift+F10, Space or Enter opens the current row's menu, as does a click on its "⋮".
 */
class LayawaysScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LayawaysScreen(AppServices& services, QWidget* parent = nullptr);

    /** The list and its rows (tests). */
    QListView* list() const { return _list; }
    const LayawayListModel& model() const { return *_model; }
    /** Opens the menu of the layaway at @p row under its "⋮", its first entry active; answers it. */
    QMenu* openMenu(int row);

private:
    void showLayaways(const std::vector<LayawayWithClient>& layaways);
    /** "Apartado " + folio with one row per item and "Cerrar". */
    void showItems(const Layaway& layaway);
    void openItemsDialog(const Layaway& layaway, const std::vector<LayawayItem>& items);
    void deliver(const Layaway& layaway);
    /** Asks for the reason ("Motivo obligatorio") and cancels; a blank reason does nothing. */
    void _cancel(const Layaway& layaway);
    void cancelInOpenShift(const Layaway& layaway, const QString& reason);

    AppServices& _services;
    AsyncView* _view;
    LayawayListModel* _model;
    QListView* _list;
    QLabel* _empty;
};

} // namespace korvel
