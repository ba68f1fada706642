#pragma once

#include "database/tables/clients_table.h"
#include "database/tables/products_table.h"

#include <QDialog>
#include <optional>

class QLineEdit;

namespace korvel {

/**
 * The exclusive price of one product for one client: titled with the product's display name, one field
 * "Precio exclusivo para <client>" (prefilled with @p existingCents as 12.50, else empty) over the
 * product's public price. "Guardar" or Enter accepts, unless the price is past the largest amount (said
 * under the field, which keeps the focus); "Cancelar", Escape or closing rejects.
 */
class ClientPriceDialog : public QDialog
{
    Q_OBJECT

public:
    ClientPriceDialog(const Client& client, const Product& product, std::optional<qint64> existingCents = std::nullopt,
                      QWidget* parent = nullptr);

    /** The typed amount in cents, or nothing when it is empty, not an amount or past the largest (sign not checked). */
    std::optional<qint64> priceCents() const;

private:
    QLineEdit* _price;
};

} // namespace korvel
