/*
 * Offers one form for two kinds of presentation and swaps its fields as the type changes. The
 * constructor creates the fields of both types once and connects type, quantity and price changes
 * to refresh, which derives captions, visibility and the estimate from the current input. Hidden
 * fields keep what was typed in them; readMode passes all of them on, and
 * SaleModeInput::presentation keeps just those of the chosen type.
 */
#include "modules/products/presentation/add_presentation_dialog.h"

#include "modules/products/application/product_form_fields.h"
#include "modules/products/application/sale_mode_input.h"
#include "modules/products/application/sale_mode_summary.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace korvel {

namespace {

const QString presetType = QStringLiteral("preset");
const QString weightType = QStringLiteral("weight");

} // namespace

AddPresentationDialog::AddPresentationDialog(std::optional<qint64> salePriceCents, const QString& unit, QWidget* parent)
    : SaleModeDialog(QStringLiteral("Agregar presentación"), unit, parent)
    , _salePriceCents(salePriceCents)
    , _unit(unit)
{
    setObjectName(QStringLiteral("addPresentationDialog"));
    _type = addChoice(QStringLiteral("presentationTypeComboBox"), QStringLiteral("Tipo"));
    // The item data holds the mode type that selectedType compares, so the visible captions can
    // change without affecting what is stored.
    _type->addItem(QStringLiteral("Preset / bolsita"), presetType);
    _type->addItem(QStringLiteral("Peso con incremento"), weightType);
    // Caption and placeholder stay empty here because refresh sets both according to the type.
    _label = addField(QStringLiteral("presentationLabelLineEdit"), QString(), QString(), false);
    _quantity = addQuantityField(QStringLiteral("presentationQuantityLineEdit"),
                                 QStringLiteral("Cantidad que descuenta"), QStringLiteral("Opcional, ej. 0.2"));
    _price = addPriceField(QStringLiteral("presentationPriceLineEdit"), QStringLiteral("Precio fijo opcional"),
                           QStringLiteral("Ej. 10"));
    // Placed in the price field's own container, so the estimate disappears together with the
    // price when the weight type is chosen.
    _estimate = new QLabel(_price->parentWidget());
    _estimate->setObjectName(QStringLiteral("presentationEstimateLabel"));
    _estimate->setProperty("role", QStringLiteral("muted"));
    _estimate->setStyleSheet(QStringLiteral("font-size: 12px;"));
    _estimate->setWordWrap(true);
    _price->parentWidget()->layout()->addWidget(_estimate);
    _increment = addQuantityField(QStringLiteral("presentationIncrementLineEdit"),
                                  QStringLiteral("Incremento permitido opcional"), QStringLiteral("Ej. 0.5"));

    // Connected only after the items are added: the first addItem moves the current index, which
    // would run refresh while the other field pointers are still unset.
    connect(_type, &QComboBox::currentIndexChanged, this, &AddPresentationDialog::refresh);
    connect(_quantity, &QLineEdit::textChanged, this, &AddPresentationDialog::refresh);
    connect(_price, &QLineEdit::textChanged, this, &AddPresentationDialog::refresh);
    // The signals report later changes only, so the first state needs a direct call, made once
    // every field exists.
    refresh();
    _type->setFocus();
}

QString AddPresentationDialog::selectedType() const
{
    return _type->currentData().toString() == weightType ? weightType : presetType;
}

void AddPresentationDialog::refresh()
{
    const bool preset = selectedType() == presetType;
    // Relies on the label field's container holding its caption as the first QLabel found; adding
    // another label ahead of it would make this rename the wrong one.
    auto* caption = _label->parentWidget()->findChild<QLabel*>();
    caption->setText(preset ? QStringLiteral("Etiqueta") : QStringLiteral("Etiqueta opcional"));
    _label->setPlaceholderText(preset ? QStringLiteral("Ej. Bolsita $10, Medio kilo")
                                      : QStringLiteral("Ej. Por gramos, Dame importe"));
    // Hides the whole container, so the caption goes away with its field.
    _quantity->parentWidget()->setVisible(preset);
    _price->parentWidget()->setVisible(preset);
    _increment->parentWidget()->setVisible(!preset);

    // The estimate only while no quantity says what a sale deducts.
    std::optional<QString> estimate;
    const std::optional<qint64> price = ProductFormFields::readMoney(_price->text());
    // A quantity of 0 also reads, so it suppresses the estimate just as 0.2 does. With no
    // quantity, a price of 10 reads as 1000 cents and, at 2000 cents per kg, the hint says 500 g.
    if (preset && !SaleModeInput::readQuantity(_quantity->text()) && price)
        estimate = presetEstimateText(*price, _salePriceCents, _unit);
    _estimate->setText(estimate.value_or(QString()));
    _estimate->setVisible(estimate.has_value());
    // The dialog fits the fields of the chosen type, without a gap where the others were.
    adjustSize();
}

std::optional<DraftSaleMode> AddPresentationDialog::readMode() const
{
    return SaleModeInput::presentation({.modeType = selectedType(),
                                        .label = _label->text(),
                                        .quantity = _quantity->text(),
                                        .price = _price->text(),
                                        .increment = _increment->text()});
}

} // namespace korvel
