/*
 * Builds a small form that asks for one amount and lets the caller read it back in cents. The
 * constructor lays out the field, its error label and two buttons, and the save button closes the
 * dialog as accepted when the error label raises no objection. The caller then reads priceCents(),
 * which parses the field's text at that moment, so it has to be called while the dialog still
 * exists.
 */
#include "modules/clients/presentation/client_price_dialog.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "shared/widgets/field_error_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

ClientPriceDialog::ClientPriceDialog(const Client& client, const Product& product, std::optional<qint64> existingCents,
                                     QWidget* parent)
    : QDialog(parent)
    , _price(new QLineEdit)
{
    const QString title = ProductDisplayName::displayName(product);
    setObjectName(QStringLiteral("clientPriceDialog"));
    setWindowTitle(title);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title);
    heading->setProperty("role", QStringLiteral("heading"));
    heading->setWordWrap(true);
    layout->addWidget(heading);

    auto* caption = new QLabel(QStringLiteral("Precio exclusivo para ") + client.name);
    caption->setBuddy(_price);
    layout->addWidget(caption);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(new QLabel(QStringLiteral("$ ")));
    _price->setObjectName(QStringLiteral("clientPriceField"));
    _price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Cents become a plain decimal text: 1250 gives 12.5 and is shown as "12.50". Without an
    // existing price the field stays empty.
    if (existingCents)
        _price->setText(QString::number(double(*existingCents) / 100.0, 'f', 2));
    fieldRow->addWidget(_price, 1);
    layout->addLayout(fieldRow);
    auto* priceError = FieldErrorLabel::forAmount(_price);
    layout->addWidget(priceError);
    auto* help = new QLabel(QStringLiteral("Precio público: ") + Money::format(product.salePriceCents));
    help->setObjectName(QStringLiteral("publicPriceLabel"));
    help->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(help);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("cancelPriceButton"));
    cancel->setProperty("flat", true);
    // Push buttons in a dialog are auto-default, so Enter would press this one whenever it had the
    // focus. Turning that off leaves Enter to the save button.
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(QStringLiteral("Guardar"));
    save->setObjectName(QStringLiteral("savePriceButton"));
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // focusIfRefused() comes first because accept() closes the dialog. On a refusal nothing is
    // emitted and the typed text stays for correction.
    connect(save, &QPushButton::clicked, this, [this, priceError] {
        if (!priceError->focusIfRefused())
            accept();
    });
    // Giving the focus to the dialog puts the cursor in the price field.
    setFocusProxy(_price);
}

std::optional<qint64> ClientPriceDialog::priceCents() const
{
    // An empty optional means there is no usable amount, which differs from a typed 0.
    return EntryBounds::readAmount(_price->text(), AmountSign::NotNegative);
}

} // namespace korvel
