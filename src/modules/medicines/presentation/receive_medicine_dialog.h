#pragma once

#include "database/tables/products_table.h"

#include <QDateTime>
#include <QDialog>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korvel {

/** What the receive dialog hands back: a lot to receive. */
struct MedicineReceipt
{
    Product product;
    /** Trimmed, not empty. */
    QString lotNumber;
    QDateTime expiresAt;
    /** Above zero (infinity included: the stock adjustment refuses it). */
    double quantity = 0;
};

/**
 * "Agregar inventario de medicamento": the medicine (suggestions among the physical, non-archived
 * medicines by display name or internal code), the lot number, the quantity and the expiry date, a year
 * ahead at first. Enter moves from field to field (in the medicine field it takes the highlighted or
 * first suggestion) and submits from the quantity; Escape is "Cancelar". A submission without a medicine,
 * a lot number or a quantity above zero shows "Selecciona producto, lote y cantidad válida." and stays.
 */
class ReceiveMedicineDialog : public QDialog
{
    Q_OBJECT

public:
    /** @p now: the moment the initial expiry counts from. */
    ReceiveMedicineDialog(std::vector<Product> medicines, const QDateTime& now, QWidget* parent = nullptr);

    /** The lot to receive once the dialog was accepted. */
    const std::optional<MedicineReceipt>& receipt() const { return _receipt; }
    const QDateTime& expiry() const { return _expiry; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSuggestions();
    /** Takes the highlighted suggestion, or the first; false when none is offered. */
    bool pickSuggestion();
    void choose(const Product& product);
    void pickDate();
    void showExpiry();
    void submit();

    std::vector<Product> _medicines;
    /** The suggestions on show, in the list's order. */
    std::vector<Product> _offered;
    std::optional<Product> _selected;
    QDateTime _expiry;
    std::optional<MedicineReceipt> _receipt;

    QLineEdit* _product;
    QListWidget* _suggestions;
    QLineEdit* _lot;
    QLineEdit* _quantity;
    QLabel* _expiryLabel;
    QPushButton* _pickDate;
    QLabel* _error;
};

} // namespace korvel
