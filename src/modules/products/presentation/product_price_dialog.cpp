#include "modules/products/presentation/product_price_dialog.h"

#include "core/catalog/product_display.h"
#include "modules/products/application/acting_permission.h"
#include "modules/products/application/product_form_fields.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/snack_bar.h"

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
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Guardar"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("savePriceButton"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(field, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    field->selectAll();
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::optional<qint64> price = ProductFormFields::readMoney(field->text());
    if (!price || !services.currentUser().currentUserCan(QStringLiteral("change_prices")))
        return;
    services.db()
        .run([product, price = *price](Repositories& r) {
            ActingPermission::require(r, QStringLiteral("change_prices"));
            // The row may have changed since the list showed it: write over the stored one.
            const std::optional<Product> current = r.products().getById(product.id);
            if (current)
                r.products().updateInventoryPrices(*current, price, current->costPriceCents);
            return true;
        })
        .then(parent, [](bool) {})
        .orElse(parent, [parent](const KorvelError& error) {
            SnackBar::showError(parent, QStringLiteral("Error: ") + error.message());
        });
}

} // namespace korvel
