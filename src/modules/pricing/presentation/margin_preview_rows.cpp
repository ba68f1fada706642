/*
 * Builds the single rows of the two preview lists as plain widgets that hold no state. Both public
 * methods compose a detail text and a widget for the right edge and hand them to row(), which lays
 * them out beside a coloured marker. Each returned widget has no parent yet, so the caller has to
 * place it in one. Green and orange stand for a price that will be written, blue for a cost that
 * can be assigned and red for nothing to write.
 */
#include "modules/pricing/presentation/margin_preview_rows.h"

#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "modules/pricing/application/margin_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace korvel {

namespace {

const QString green = QStringLiteral("#15803d");
const QString orange = QStringLiteral("#c2410c");
const QString blue = QStringLiteral("#1d4ed8");
const QString red = QStringLiteral("#b91c1c");

/** The frame of a row: the coloured marker, the name over @p detail, and @p end at the right. */
QWidget* row(const QString& marker, const QString& name, const QString& detail, QWidget* end)
{
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("previewRow"));
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(4, 2, 8, 2);
    auto* bar = new QFrame;
    bar->setFixedWidth(4);
    bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(marker));
    layout->addWidget(bar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* nameLabel = new QLabel;
    nameLabel->setObjectName(QStringLiteral("previewRowName"));
    // The name is cut once, at 420 pixels, and does not grow back on a wider row; the tooltip
    // keeps it whole.
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, 420));
    nameLabel->setToolTip(name);
    texts->addWidget(nameLabel);
    auto* detailLabel = new QLabel(detail);
    detailLabel->setObjectName(QStringLiteral("previewRowDetail"));
    detailLabel->setProperty("role", QStringLiteral("muted"));
    detailLabel->setToolTip(detail);
    texts->addWidget(detailLabel);
    // On a narrow row the texts give way, never the amount at the end: it is what the owner checks.
    for (QLabel* label : {nameLabel, detailLabel})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addLayout(texts, 1);
    // Minimum makes the size hint the least width, so the amount is not squeezed while the texts,
    // whose width is Ignored, shrink. Adding it to the layout also makes the row its parent.
    end->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    layout->addWidget(end);
    return widget;
}

/** "→" and a small caption over a bold amount in @p colour. */
QWidget* amount(const QString& caption, const QString& value, const QString& colour)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("→")));
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* captionLabel = new QLabel(caption);
    captionLabel->setStyleSheet(QStringLiteral("font-size: 10px;"));
    captionLabel->setAlignment(Qt::AlignRight);
    column->addWidget(captionLabel);
    auto* valueLabel = new QLabel(value);
    valueLabel->setObjectName(QStringLiteral("previewRowAmount"));
    valueLabel->setAlignment(Qt::AlignRight);
    valueLabel->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(colour));
    column->addWidget(valueLabel);
    layout->addLayout(column);
    return box;
}

} // namespace

// The percent shown is the one the rule gives for this product's cost, so under a tiered rule two
// rows of one list can show different percents.
QWidget* MarginPreviewRows::priceRow(const Product& product, const MarginRule& rule,
                                     std::optional<qint64> newPriceCents)
{
    const qint64 cost = product.costPriceCents.value_or(0);
    const QString detail = QStringLiteral("Compra ") + Money::format(cost) + QStringLiteral(" (")
        + Money::formatPercent(rule.marginForCost(cost)) + QStringLiteral(") · actual ")
        + Money::format(product.salePriceCents);
    if (!newPriceCents)
        return row(red, product.name, detail + QStringLiteral(" · ") + EntryBounds::tooLargeAmountMessage(),
                   amount(QStringLiteral("Nueva venta"), QStringLiteral("—"), red));
    // The marker stays green and only the amount warns of a drop: with a current price of 2000
    // cents, 1800 is orange, while 2000 or more is green.
    return row(green, product.name, detail,
               amount(QStringLiteral("Nueva venta"), Money::format(*newPriceCents),
                      *newPriceCents < product.salePriceCents ? orange : green));
}

// The cost is worked out backwards from the sale price with the same MarginPreview::costToAssign
// that the cost fill uses, so the amount shown and the amount written follow one calculation.
QWidget* MarginPreviewRows::noCostRow(const Product& product, const MarginRule& rule, PricingMethod method)
{
    const qint64 cost = MarginPreview::costToAssign(product, rule, method);
    // The percent is asked for a cost of 0, as the product has none yet. Without a sale price
    // there is nothing to derive a cost from, and the text says so instead of naming the rule.
    const QString detail = product.salePriceCents < 1
        ? QStringLiteral("Sin precio de venta ni costo")
        : QStringLiteral("Venta actual ") + Money::format(product.salePriceCents) + QStringLiteral(" · regla (")
            + Money::formatPercent(rule.marginForCost(0)) + QLatin1Char(')');
    QWidget* end = nullptr;
    // The cost fill skips costs below 1 cent by the same test, so a row reading "Sin costo" is one
    // it leaves unwritten.
    if (cost < 1) {
        auto* none = new QLabel(QStringLiteral("Sin costo"));
        none->setObjectName(QStringLiteral("previewRowAmount"));
        none->setStyleSheet(QStringLiteral("color: %1;").arg(red));
        end = none;
    } else {
        end = amount(QStringLiteral("Costo a asignar"), Money::format(cost), blue);
    }
    return row(cost >= 1 ? blue : red, product.name, detail, end);
}

} // namespace korvel
