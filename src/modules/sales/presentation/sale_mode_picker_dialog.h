#pragma once

#include "core/sales/sale_mode_line.h"
#include "database/tables/products_table.h"
#include "database/tables/sale_modes_table.h"

#include <QDialog>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;

namespace korvel {

class FieldErrorLabel;

/** The cashier's choice in the sale mode picker: the line to add and the chosen mode's label as note. */
struct SaleModeSelection
{
    SaleModeLine line;
    std::optional<QString> note;
};

/**
 * Asks how to sell a product with sale modes: a presentation is chosen at once, a weight or an amount is
 * typed (with "Atrás" back to the list). Writes nothing; chosen() carries the resolved line.
 */
class SaleModePickerDialog : public QDialog
{
    Q_OBJECT

public:
    SaleModePickerDialog(std::vector<SaleMode> modes, Product product, QWidget* parent = nullptr);

Q_SIGNALS:
    void chosen(const korvel::SaleModeSelection& selection);

private:
    void pick(int row);
    void capture(const SaleMode& mode);
    void back();
    void confirm();
    /** Why the typed value cannot be read for the mode being captured, in the words of every such field. */
    QString valueRefusal(const QString& text) const;
    void finishWith(const SaleModeSelection& selection);

    std::vector<SaleMode> _modes;
    Product _product;
    std::vector<SaleMode> _rows;
    std::optional<SaleMode> _capturing;
    QStackedWidget* _pages = nullptr;
    QListWidget* _list = nullptr;
    QLabel* _fieldLabel = nullptr;
    QLabel* _help = nullptr;
    QLineEdit* _field = nullptr;
    FieldErrorLabel* _error = nullptr;
};

/**
 * The picker, not shown yet: opened (without blocking), @p done gets the selection, or nothing when it was
 * cancelled. It deletes itself once closed.
 */
QDialog* saleModePicker(QWidget* parent, const std::vector<SaleMode>& modes, const Product& product,
                        std::function<void(std::optional<SaleModeSelection>)> done);

} // namespace korvel
