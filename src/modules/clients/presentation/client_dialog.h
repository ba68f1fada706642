#pragma once

#include "database/tables/clients_table.h"
#include "repositories/client_repository.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;

namespace korvel {

/**
 * "Nuevo cliente" or, with an existing client, "Editar cliente" prefilled with its values: name,
 * phone, notes and membership discount (%). "Guardar" accepts unless the discount reads but lies
 * outside 0 to 100 %, which keeps the dialog open with "El descuento debe estar entre 0 y 100 %."
 * under the field. "Cancelar", Escape or closing rejects.
 */
class ClientDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ClientDialog(const std::optional<Client>& existing, QWidget* parent = nullptr);

    /**
     * What to store: the trimmed name (nothing when it is blank), the trimmed phone and notes (absent when
     * blank) and the discount in basis points (absent when it does not read as a number with a point).
     */
    std::optional<ClientFields> fields() const;

private:
    void save();

    QLineEdit* _name;
    QLineEdit* _phone;
    QLineEdit* _notes;
    QLineEdit* _discount;
    QLabel* _discountError;
};

} // namespace korvel
