#pragma once

#include <QDialog>

class QLineEdit;

namespace korvel {

/**
 * "Piezas · " + the product: how many pieces to put on a quote, preset with 1. "Agregar" (or Enter) hands over
 * a number above zero ("," reads as the decimal point) and closes; anything else keeps the dialog open, and
 * a number past the largest line quantity says so under the field.
 */
class PieceQuantityDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PieceQuantityDialog(const QString& displayName, QWidget* parent = nullptr);

    /** The typed number when it is above zero and an accepted line quantity (EntryBounds). */
    static std::optional<double> readQuantity(const QString& text);
    /** Why @p text is no quantity (QuantityText), or EntryBounds' refusal of one past the largest line quantity. */
    static QString quantityError(const QString& text);

Q_SIGNALS:
    void submitted(double quantity);

private:
    void submit();

    QLineEdit* _quantity;
};

} // namespace korvel
