/*
 * Edits one sale price in a modal dialog built on the stack. The typed amount is checked on the
 * interface side first; then a database job checks the permission, rereads the product and writes
 * the price. The job's answer comes back with the dialog as its context: success closes it,
 * failure puts the message under the field. The save button's enabled state doubles as the mark
 * that a write is under way.
 */
#include "modules/products/presentation/product_price_dialog.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/entry_bounds.h"
#include "modules/products/application/acting_permission.h"
#include "modules/products/application/product_form_fields.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"
#include "shared/widgets/field_error_label.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

void showProductPriceDialog(QWidget* parent, AppServices& services, const Product& product)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("productPriceDialog"));
    const QString title = QStringLiteral("Precio de ") + ProductDisplayName::displayName(product);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(title, &dialog);
    heading->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(heading);
    layout->addWidget(new QLabel(QStringLiteral("Precio de venta"), &dialog));
    auto* field = new QLineEdit(ProductFormFields::writeMoney(product.salePriceCents), &dialog);
    field->setObjectName(QStringLiteral("priceLineEdit"));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(field);
    FieldErrorLabel* error = FieldErrorLabel::forAmount(field);
    layout->addWidget(error);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    QPushButton* save = buttons->addButton(QStringLiteral("Guardar"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("savePriceButton"));
    // The dialog closes once the price is stored; a refusal stays under the field with the typed text.
    const auto submit = [&dialog, &services, field, error, save, productId = product.id] {
        // Enter arrives through returnPressed whatever the state of the button, so this test stops
        // a second write while the first is pending.
        if (!save->isEnabled())
            return;
        const QString refusal = field->text().trimmed().isEmpty() ? QStringLiteral("Escribe el precio de venta.")
                                                                  : EntryBounds::amountRefusal(field->text(), AmountSign::NotNegative);
        // Set even when the refusal is empty, so a failure message from an earlier try gives way
        // before focusIfRefused() decides.
        error->setMessage(refusal);
        if (error->focusIfRefused())
            return;
        save->setEnabled(false);
        // The amount is read while the job is being built, so the job itself touches no widget.
        // The dereference needs a readable amount, hence the checks above come first.
        services.db()
            .run([productId, price = *ProductFormFields::readMoney(field->text())](Repositories& r) {
                ActingPermission::require(r, QStringLiteral("change_prices"));
                // The row may have changed since the list showed it: write over the stored one.
                const std::optional<Product> current = r.products().getById(productId);
                // The cost comes from the row just read, not from the list's copy, so a cost
                // changed in the meantime is kept.
                if (current)
                    r.products().updateInventoryPrices(*current, price, current->costPriceCents);
                return true;
            })
            .then(&dialog, [&dialog](bool) { dialog.accept(); })
            .orElse(&dialog, [error, save](const KorvelError& failure) {
                // Without this a retry would do nothing, because submit returns at once while the
                // button is disabled.
                save->setEnabled(true);
                error->setMessage(failure.message());
                error->focusIfRefused();
            });
    };
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, submit);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(field, &QLineEdit::returnPressed, &dialog, submit);
    layout->addWidget(buttons);
    field->selectAll();
    field->setFocus();
    // Blocks until accept or reject, which keeps the locals that submit captured by reference
    // alive while the buttons are in use.
    dialog.exec();
}

} // namespace korvel
