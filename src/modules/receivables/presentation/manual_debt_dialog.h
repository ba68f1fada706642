#pragma once

#include "database/tables/clients_table.h"
#include "repositories/receivables_repository.h"

#include <QDialog>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;

namespace korvel {

/**
 * "Nuevo adeudo": a client from @p clients (the first one chosen), a concept and an amount; "Crear"
 * accepts, "Cancelar", Escape or closing rejects. Enter in "Monto" creates.
 */
class ManualDebtDialog : public QDialog
{
    Q_OBJECT

public:
    ManualDebtDialog(const std::vector<Client>& clients, QWidget* parent = nullptr);

    /**
     * The debt as typed (amount, client and concept), or nothing when the amount is empty, not an
     * amount, or not above 0. The device and user are left for the caller.
     */
    std::optional<ManualReceivable> debt() const;

private:
    std::vector<Client> _clients;
    QComboBox* _client;
    QLineEdit* _concept;
    QLineEdit* _amount;
};

} // namespace korvel
