/*
 * Builds the widget for one lot from values worked out once in the constructor. The lot's state
 * drives both the dot and the subtitle, and a click on the optional button emits the row's stored
 * copy of the lot. The row changes nothing itself: whoever receives the signal acts on it, and the
 * labels keep their first texts.
 */
#include "modules/medicines/presentation/medicine_batch_row.h"

#include "modules/medicines/application/medicine_batch_state.h"
#include "modules/medicines/application/medicine_list_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

MedicineBatchRow::MedicineBatchRow(const MedicineBatch& batch, const QString& unit, const QDateTime& today,
                                   bool canToggle, QWidget* parent)
    : QWidget(parent)
    , _batch(batch)
{
    setObjectName(QStringLiteral("medicineBatchRow"));
    const MedicineBatchState state = medicineBatchState(batch, today);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 8, 4);
    layout->setSpacing(12);

    auto* dot = new QLabel(QStringLiteral("●"), this);
    dot->setObjectName(QStringLiteral("batchStateDot"));
    dot->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(medicineBatchStateColour(state)));
    layout->addWidget(dot);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(MedicineListTexts::batchTitle(batch), this);
    title->setObjectName(QStringLiteral("batchTitleLabel"));
    texts->addWidget(title);
    auto* subtitle = new QLabel(MedicineListTexts::batchSubtitle(batch, medicineBatchStateText(state)), this);
    subtitle->setObjectName(QStringLiteral("batchSubtitleLabel"));
    subtitle->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(subtitle);
    // The stretch of 1 gives the texts the spare width, which pushes the quantity and the button
    // to the right edge.
    layout->addLayout(texts, 1);

    auto* quantity = new QLabel(MedicineListTexts::quantityText(batch.quantity, unit), this);
    quantity->setObjectName(QStringLiteral("batchQuantityLabel"));
    quantity->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(quantity);

    // Without the permission no button is created and _toggle stays nullptr, so callers of
    // toggleButton() must check it.
    if (canToggle) {
        const QString action = batch.defective ? QStringLiteral("Liberar lote") : QStringLiteral("Marcar lote defectuoso");
        _toggle = new QPushButton(action, this);
        _toggle->setObjectName(QStringLiteral("batchToggleButton"));
        _toggle->setProperty("outlined", true);
        _toggle->setStyleSheet(QStringLiteral("QPushButton { min-height: 34px; font-size: 14px; padding: 0 14px; }"));
        _toggle->setToolTip(action);
        // The lot number is added because the buttons of several rows otherwise sound alike to a
        // screen reader.
        _toggle->setAccessibleName(action + u' ' + batch.lotNumber);
        _toggle->setAutoDefault(false);
        // Same "lot:" form as the KeyRole of a lot in MedicineListModel.
        _toggle->setProperty("focusKey", QString(QStringLiteral("lot:") + batch.id));
        layout->addWidget(_toggle);
        // Sends the member and not the constructor's reference, which may no longer be valid when
        // the click comes.
        connect(_toggle, &QPushButton::clicked, this, [this] { Q_EMIT toggleRequested(_batch); });
    }
}

} // namespace korvel
