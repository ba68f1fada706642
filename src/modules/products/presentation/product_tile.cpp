/*
 * Draws one product as a focusable row and turns keys and clicks into signals, without changing
 * the product itself. The constructor builds everything from a copy of the product, so a later
 * change to the name, price or watched mark is not picked up by the tile. Clicks on its buttons go
 * out as their own signals, while a click elsewhere or a key on the row activates it.
 */
#include "modules/products/presentation/product_tile.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/money.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel {

// The two rights act differently: without canToggleWatched the eye is still shown, but disabled,
// so the state can be read; without canDelete the delete button is not created at all.
ProductTile::ProductTile(const Product& product, bool canToggleWatched, bool canDelete, QWidget* parent)
    : QFrame(parent)
    , _product(product)
    , _watched(new QToolButton(this))
{
    setObjectName(QStringLiteral("productTile_") + product.internalCode);
    setFocusPolicy(Qt::StrongFocus);
    // Qt style sheets write the namespace separator "::" as "--". The type selector also keeps the
    // focus border off the labels and buttons inside.
    setStyleSheet(QStringLiteral("korvel--ProductTile:focus { background: palette(alternate-base);"
                                 " border-left: 3px solid palette(highlight); }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);

    _watched->setObjectName(QStringLiteral("watchedButton"));
    _watched->setAutoRaise(true);
    _watched->setText(product.watched ? QStringLiteral("◉") : QStringLiteral("○"));
    _watched->setStyleSheet(product.watched ? QStringLiteral("color: palette(highlight); font-size: 16pt;")
                                            : QStringLiteral("color: gray; font-size: 16pt;"));
    _watched->setToolTip(product.watched
                             ? QStringLiteral("Vigilado: aparece en el corte para conteo físico")
                             : QStringLiteral("Marcar como vigilado (conteo físico obligatorio en el corte)"));
    _watched->setEnabled(canToggleWatched);
    _watched->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(_watched);
    connect(_watched, &QToolButton::clicked, this, &ProductTile::watchedToggled);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(ProductDisplayName::displayName(product), this);
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    QString subtitle = product.internalCode;
    // A missing brand and an empty one both leave the code alone, with no trailing separator: code
    // "A1" with brand "X" gives "A1 · X", without a brand just "A1".
    if (product.brand && !product.brand->isEmpty())
        subtitle += QStringLiteral(" · ") + *product.brand;
    auto* code = new QLabel(subtitle, this);
    code->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(title);
    texts->addWidget(code);
    // The stretch gives the texts the spare width, which pushes the price and delete button to the
    // right edge.
    layout->addLayout(texts, 1);

    auto* price = new QLabel(Money::format(product.salePriceCents), this);
    price->setObjectName(QStringLiteral("priceLabel"));
    price->setStyleSheet(QStringLiteral("font-weight: 800;"));
    layout->addWidget(price);
    if (canDelete) {
        auto* remove = new QToolButton(this);
        remove->setObjectName(QStringLiteral("deleteProductButton"));
        remove->setText(QStringLiteral("✕"));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Eliminar producto"));
        remove->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(remove);
        connect(remove, &QToolButton::clicked, this, &ProductTile::deleteRequested);
    }
}

void ProductTile::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT activated();
        // Returning without the base class keeps the event accepted, so Enter does not travel on
        // to the parent widget.
        return;
    }
    QFrame::keyPressEvent(event);
}

void ProductTile::mouseReleaseEvent(QMouseEvent* event)
{
    // The tile keeps receiving the mouse after a press, so the release can lie outside it;
    // dragging off before letting go cancels the click. The event still goes to the base class
    // after the signal, so a receiver must not delete the tile directly, though deleteLater()
    // works.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
    QFrame::mouseReleaseEvent(event);
}

} // namespace korvel
