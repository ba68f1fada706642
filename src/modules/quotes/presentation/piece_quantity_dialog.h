#pragma once

#include <QDialog>

class QLineEdit;

namespace korvel {

/**
 * "Piezas · " + the product: how many pieces to put on a quote, preset with 1. "Agregar" (or Enter) hands over
 * a number above zero ("," reads as the decimal point) and closes; anything else keeps the dialog open.
 */
class PieceQuantityDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PieceQuantityDialog(const QString& displayName, QWidget* parent = nullptr);

    /** The typed number when it is finite and above zero. */
    static std::optional<double> readQuantity(const QString& text);

Q_SIGNALS:
    void submitted(double quantity);

private:
    void submit();

    QLineEdit* _quantity;
};

} // namespace korvel
