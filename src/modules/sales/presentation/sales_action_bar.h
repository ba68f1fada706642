#pragma once

#include "modules/sales/application/sales_key.h"

#include <QHash>
#include <QWidget>

class QPushButton;

namespace korvel {

/**
 * The row of the selling screen's actions, each button with its key in a small badge: "Ver tickets"
 * (F5), "Nuevo" (F6), "Entrada" (F7), "Salida" (F8), "Recargas" (F9, with the top-up module), "Cliente"
 * (F10, with the clients module; "Cliente ✓" when the ticket has one), "Promociones" (F11), "Granel" (*).
 * A click reports the key it stands for, so buttons and keys run the same action.
 */
class SalesActionBar : public QWidget
{
    Q_OBJECT

public:
    explicit SalesActionBar(QWidget* parent = nullptr);

    void setModules(bool recharges, bool clients);
    void setTicketHasClient(bool hasClient);

Q_SIGNALS:
    void triggered(korvel::SalesKey key);

private:
    QPushButton* addAction(SalesKey key, const QString& keyLabel, const QString& label, const QString& objectName);

    QPushButton* _recharges = nullptr;
    QPushButton* _client = nullptr;
};

} // namespace korvel
