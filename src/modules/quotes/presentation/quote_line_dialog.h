#pragma once

#include "repositories/quote_repository.h"

#include <QDialog>

class QLineEdit;

namespace korvel {

/**
 * One line of the quote being assembled, titled with its product: "Cantidad" and "Precio unitario".
 * "Guardar" hands over the line with a quantity above zero and a price of zero or more (else the dialog stays
 * open; a quantity or a price past the largest one says so under its field), "Quitar" asks for its removal,
 * "Cancelar" and Escape change nothing.
 */
class QuoteLineDialog : public QDialog
{
    Q_OBJECT

public:
    QuoteLineDialog(const QuoteLine& line, const QString& displayName, QWidget* parent = nullptr);

Q_SIGNALS:
    void saved(const korvel::QuoteLine& line);
    void removed();

private:
    void save();

    QuoteLine _line;
    QLineEdit* _quantity;
    QLineEdit* _price;
};

} // namespace korvel
