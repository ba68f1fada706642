/*
 * Draws one expiry alert as a framed row. The urgency of the alert is turned into a single colour,
 * which the border, the warning sign and the quantity share. The alert itself is not stored, so a
 * changed lot or a new day needs a new tile.
 */
#include "modules/medicines/presentation/medicine_expiry_tile.h"

#include "core/catalog/product_display.h"
#include "modules/medicines/application/medicine_list_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace korvel {

// Static and free of state, so the colour of an urgency can be had without building a tile.
QString MedicineExpiryTile::urgencyColour(MedicineExpiryUrgency urgency)
{
    switch (urgency) {
    case MedicineExpiryUrgency::Notice:
        return QStringLiteral("#FFB300");
    case MedicineExpiryUrgency::Urgent:
        return QStringLiteral("#FB8C00");
    case MedicineExpiryUrgency::Critical:
        return QStringLiteral("#F4511E");
    case MedicineExpiryUrgency::Immediate:
        return QStringLiteral("#E57373");
    case MedicineExpiryUrgency::Expired:
        return QStringLiteral("#C62828");
    }
    // Reached just for a value outside the enum; the empty text would leave the style sheets below
    // without a colour.
    return {};
}

MedicineExpiryTile::MedicineExpiryTile(const MedicineExpiryAlert& alert, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("medicineExpiryTile"));
    const QString colour = urgencyColour(alert.urgency());
    // Exposes the colour as a property, so it can be read without taking the style sheet apart.
    setProperty("urgencyColour", colour);
    // The selector names this object because QLabel is a QFrame too: a plain QFrame rule would
    // also draw the border around the labels inside. It must match the object name set above.
    setStyleSheet(QStringLiteral("QFrame#medicineExpiryTile { border: 1px solid %1; border-radius: 8px; }").arg(colour));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(12);

    auto* icon = new QLabel(QStringLiteral("⚠"), this);
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 20px;").arg(colour));
    layout->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(ProductDisplayName::displayName(alert.product), this);
    title->setObjectName(QStringLiteral("expiryNameLabel"));
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    texts->addWidget(title);
    auto* subtitle = new QLabel(MedicineListTexts::expirySubtitle(alert), this);
    subtitle->setObjectName(QStringLiteral("expirySubtitleLabel"));
    texts->addWidget(subtitle);
    // The texts take the spare width, which keeps the quantity at the right edge.
    layout->addLayout(texts, 1);

    auto* quantity = new QLabel(MedicineListTexts::quantityText(alert.batch.quantity, alert.product.unit), this);
    quantity->setObjectName(QStringLiteral("expiryQuantityLabel"));
    quantity->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(colour));
    layout->addWidget(quantity);
}

} // namespace korvel
