/*
 * Shows a computed preview as two collapsible lists, products that get a new price and products
 * without a cost, and does no database work itself. showPreview() replaces both lists and sets
 * which parts are visible; setFillState() switches the second entry between its button and a
 * progress bar. A click on that button only emits fillRequested(), and the owner of the section
 * runs the fill and reports its progress back through setFillState().
 */
#include "modules/pricing/presentation/margin_preview_section.h"

#include "core/utils/counted_text.h"
#include "modules/pricing/presentation/bounded_product_list.h"
#include "modules/pricing/presentation/expandable_entry.h"
#include "modules/pricing/presentation/margin_preview_rows.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

// The widgets are made without a parent and get one when a layout takes them. The note, progress
// box and button enter the second entry's body here, ahead of any list, so the product list ends
// up below them.
MarginPreviewSection::MarginPreviewSection(QWidget* parent)
    : QWidget(parent)
    , _empty(new QLabel(QStringLiteral("No hay productos en este alcance.")))
    , _priced(new ExpandableEntry(QStringLiteral("✔"), QStringLiteral("#15803d")))
    , _unpriced(new ExpandableEntry(QStringLiteral("✖"), QStringLiteral("#b91c1c")))
    , _progressBox(new QWidget)
    , _progress(new QProgressBar)
    , _progressLabel(new QLabel)
    , _fillButton(new QPushButton)
    , _noCostAtAll(
          new QLabel(QStringLiteral("Ningún producto tiene precio de compra registrado. No se realizarán cambios.")))
{
    setObjectName(QStringLiteral("marginPreviewSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _empty->setObjectName(QStringLiteral("previewEmptyLabel"));
    _empty->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(_empty);
    _priced->setObjectName(QStringLiteral("pricedEntry"));
    _priced->setSubtitle(QStringLiteral("Toca para revisar los productos"));
    layout->addWidget(_priced);
    _unpriced->setObjectName(QStringLiteral("noCostEntry"));
    _unpriced->setSubtitle(QStringLiteral("Sin precio de compra · toca para revisar"));
    auto* note = new QLabel(QStringLiteral("Estos productos no tienen precio de compra ($0). Puedes calcularles el "
                                           "costo en automático tomando su precio de venta y aplicando la regla de "
                                           "margen."));
    note->setProperty("role", QStringLiteral("muted"));
    note->setStyleSheet(QStringLiteral("font-size: 11px;"));
    note->setWordWrap(true);
    _unpriced->body()->addWidget(note);
    auto* progressLayout = new QVBoxLayout(_progressBox);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    _progress->setObjectName(QStringLiteral("costFillProgressBar"));
    _progress->setTextVisible(false);
    progressLayout->addWidget(_progress);
    _progressLabel->setObjectName(QStringLiteral("costFillProgressLabel"));
    _progressLabel->setStyleSheet(QStringLiteral("font-weight: 700;"));
    progressLayout->addWidget(_progressLabel);
    _unpriced->body()->addWidget(_progressBox);
    _fillButton->setObjectName(QStringLiteral("costFillButton"));
    _fillButton->setAutoDefault(false);
    _unpriced->body()->addWidget(_fillButton);
    layout->addWidget(_unpriced);
    _noCostAtAll->setObjectName(QStringLiteral("previewNoCostAtAllLabel"));
    _noCostAtAll->setStyleSheet(QStringLiteral("color: #b91c1c;"));
    _noCostAtAll->setWordWrap(true);
    layout->addWidget(_noCostAtAll);
    connect(_fillButton, &QPushButton::clicked, this, &MarginPreviewSection::fillRequested);
    // Comes last, when the widgets have their parents: showing a widget without a parent would
    // open it as a window of its own.
    setFillState(false, 0, 0);
}

// Takes the member pointer by reference, so the caller's field points at the new list afterwards.
// The body's layout becomes the owner's way to the list, and the entry itself, with its expanded
// state, is kept.
void MarginPreviewSection::replaceList(ExpandableEntry* entry, BoundedProductList*& list,
                                       BoundedProductList* replacement)
{
    // On the first preview the pointer is null and delete does nothing. Later, deleting the old
    // list also takes it out of the body's layout, so one list at a time stands there.
    delete list;
    list = replacement;
    entry->body()->addWidget(list);
}

// Can be called again for each new preview; titles, button text, lists and visibility are all set
// anew, so nothing of the preview before remains.
void MarginPreviewSection::showPreview(const MarginPreview& preview, const MarginRule& rule, PricingMethod method,
                                       const AutoRoundingConfig& rounding)
{
    const std::vector<Product> priced = preview.withCost;
    const std::vector<Product> unpriced = preview.withoutCost;
    _empty->setVisible(priced.empty() && unpriced.empty());
    _priced->setVisible(!priced.empty());
    _priced->setTitle(QStringLiteral("Se actualizarán (") + QString::number(priced.size()) + QLatin1Char(')'));
    // Rows are built while scrolling, long after this call returns, so the callback holds copies
    // and not references to the arguments. It keeps the whole preview because newPrice() is asked
    // of it for each row.
    replaceList(
        _priced, _pricedList, new BoundedProductList(int(priced.size()), [preview, rule, method, rounding](int row) {
            const Product& product = preview.withCost.at(std::size_t(row));
            return MarginPreviewRows::priceRow(product, rule, preview.newPrice(product, rule, method, rounding));
        }));
    _pricedList->setObjectName(QStringLiteral("pricedList"));
    _unpriced->setVisible(!unpriced.empty());
    _unpriced->setTitle(QStringLiteral("No se actualizarán (") + QString::number(unpriced.size()) + QLatin1Char(')'));
    _fillButton->setText(QStringLiteral("Calcular costo automático desde venta (") + QString::number(unpriced.size())
                         + QLatin1Char(')'));
    // These rows need only the product, the rule and the method, so the callback holds the list
    // alone.
    replaceList(_unpriced, _unpricedList,
                new BoundedProductList(int(unpriced.size()), [unpriced, rule, method](int row) {
                    return MarginPreviewRows::noCostRow(unpriced.at(std::size_t(row)), rule, method);
                }));
    _unpricedList->setObjectName(QStringLiteral("noCostList"));
    // With 0 priced and 7 unpriced products this note appears; with none in either list it stays
    // hidden and the empty-scope label speaks instead.
    _noCostAtAll->setVisible(priced.empty() && !unpriced.empty());
}

void MarginPreviewSection::setFillState(bool busy, int progress, int count)
{
    // Busy with a count of 0 leaves the button in place but disabled, as a bar with the range 0 to
    // 0 would show as endless activity.
    const bool showProgress = busy && count > 0;
    _progressBox->setVisible(showProgress);
    _fillButton->setVisible(!showProgress);
    _fillButton->setEnabled(!busy);
    if (showProgress) {
        // The range is set before the value, because QProgressBar ignores a value outside its
        // current range. After the first 25 of 60 products the bar stands at 25 and the label says
        // "25 de 60".
        _progress->setRange(0, count);
        _progress->setValue(progress);
        _progressLabel->setText(QStringLiteral("Calculando costos automáticos... ") + QString::number(progress)
                                + QStringLiteral(" de ")
                                + CountedText::of(count, QStringLiteral("producto"), QStringLiteral("productos")));
    }
}

} // namespace korvel
