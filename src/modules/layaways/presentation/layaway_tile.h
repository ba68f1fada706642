#pragma once

#include "database/tables/receivables_table.h"
#include "repositories/layaway_repository.h"

#include <QFrame>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;

namespace korvel {

class AppServices;
template <typename Result> class WatchQuery;

/**
 * One layaway in the layaways list: a box in the colour of its status, the folio and the client, the
 * status, total and due date, and while it is open the balance of its receivable ("Saldo "), followed
 * as it changes. Its menu (the "⋮" button, or the menu key anywhere on the row) offers what the status
 * allows and passes the choice on as a signal.
 */
class LayawayTile : public QFrame
{
    Q_OBJECT

public:
    LayawayTile(AppServices& services, const LayawayWithClient& entry, QWidget* parent = nullptr);

    const Layaway& layaway() const { return _entry.layaway; }
    /** Shows @p entry's current values (same layaway). */
    void setEntry(const LayawayWithClient& entry);
    QPushButton* menuButton() const { return _menuButton; }

    /** The menu of the row, built afresh for the status and receivable known now. */
    QMenu* menu();
    /** Opens menu() under the menu button with its first entry active, so arrows and Enter work at once. */
    void openMenu();

    /** "Pendiente", "Liquidado", "Entregado" or "Cancelado". */
    static QString statusLabel(const QString& status);

Q_SIGNALS:
    void itemsRequested(const Layaway& layaway);
    void paymentRequested(const Receivable& receivable);
    void deliverRequested(const Layaway& layaway);
    void cancelRequested(const Layaway& layaway);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showEntry();
    void showBalance();

    LayawayWithClient _entry;
    std::optional<Receivable> _receivable;
    QLabel* _icon;
    QLabel* _title;
    QLabel* _subtitle;
    QLabel* _balance;
    QPushButton* _menuButton;
};

} // namespace korvel
