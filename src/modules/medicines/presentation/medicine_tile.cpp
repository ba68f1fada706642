/*
 * Builds a card for one medicine: a checkable button as header and a body with a row per lot. The
 * header's checked state is the single record of whether the tile is open; clicks and setExpanded
 * both change it, and its toggled signal shows the body, turns the arrow and reports the change.
 * Requests from the lot rows are passed on unchanged, so the tile itself writes nothing.
 */
#include "modules/medicines/presentation/medicine_tile.h"

#include "core/catalog/product_display.h"
#include "modules/medicines/application/medicine_list_texts.h"
#include "modules/medicines/presentation/medicine_batch_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

MedicineTile::MedicineTile(const MedicineWithBatches& medicine, const QDateTime& today, bool canToggle, bool expanded,
                           QWidget* parent)
    : QFrame(parent)
    , _medicine(medicine)
    , _header(new QPushButton)
    , _body(new QWidget)
{
    setObjectName(QStringLiteral("medicineTile"));
    setProperty("card", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const QString name = ProductDisplayName::displayName(medicine.product);
    _header->setObjectName(QStringLiteral("medicineTileHeader"));
    _header->setCheckable(true);
    _header->setAutoDefault(false);
    // The button has no text of its own, as its labels are separate widgets laid out inside it, so
    // a screen reader needs the name given here.
    _header->setAccessibleName(name);
    _header->setProperty("focusKey", QString(QStringLiteral("tile:") + medicine.product.id));
    _header->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; background: transparent;"
                                          " min-height: 52px; padding: 0px; }"
                                          " QPushButton:focus { background: palette(alternate-base); }"));
    auto* headerLayout = new QHBoxLayout(_header);
    headerLayout->setContentsMargins(16, 6, 16, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(name, _header);
    title->setObjectName(QStringLiteral("medicineNameLabel"));
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    texts->addWidget(title);
    auto* subtitle = new QLabel(MedicineListTexts::medicineSubtitle(medicine), _header);
    subtitle->setObjectName(QStringLiteral("medicineSubtitleLabel"));
    subtitle->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(subtitle);
    headerLayout->addLayout(texts, 1);
    auto* arrow = new QLabel(_header);
    headerLayout->addWidget(arrow);
    // The header was created without a parent; adding it to the layout makes the tile its owner.
    // The same goes for the body below.
    layout->addWidget(_header);

    auto* bodyLayout = new QVBoxLayout(_body);
    bodyLayout->setContentsMargins(0, 0, 0, 6);
    bodyLayout->setSpacing(0);
    auto* divider = new QFrame(_body);
    divider->setFrameShape(QFrame::HLine);
    bodyLayout->addWidget(divider);
    if (medicine.batches.empty()) {
        auto* none = new QLabel(QStringLiteral("Sin lotes registrados."), _body);
        none->setObjectName(QStringLiteral("noBatchesLabel"));
        none->setProperty("role", QStringLiteral("muted"));
        none->setContentsMargins(16, 8, 16, 4);
        bodyLayout->addWidget(none);
    }
    // Runs zero times for a medicine without lots, which leaves just the label above. Rows keep
    // the order of the given list.
    for (const MedicineBatch& batch : medicine.batches) {
        auto* row = new MedicineBatchRow(batch, medicine.product.unit, today, canToggle, _body);
        connect(row, &MedicineBatchRow::toggleRequested, this, &MedicineTile::toggleRequested);
        bodyLayout->addWidget(row);
        _rows.append(row);
    }
    layout->addWidget(_body);

    connect(_header, &QPushButton::toggled, this, [this, arrow](bool open) {
        _body->setVisible(open);
        arrow->setText(open ? QStringLiteral("▴") : QStringLiteral("▾"));
        Q_EMIT expandedChanged(_medicine.product.id, open);
    });
    // Body and arrow are set by hand because setChecked(false) on a button that is still unchecked
    // emits nothing. With expanded true, the setChecked call does emit toggled, and so
    // expandedChanged, but inside the constructor, before a caller can have connected to it.
    _body->setVisible(expanded);
    arrow->setText(expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
    _header->setChecked(expanded);
}

bool MedicineTile::isExpanded() const
{
    return _header->isChecked();
}

void MedicineTile::setExpanded(bool expanded)
{
    // Goes through the button, so a real change emits expandedChanged as a click would; setting
    // the state it already has does nothing.
    _header->setChecked(expanded);
}

QList<QWidget*> MedicineTile::focusChain() const
{
    QList<QWidget*> chain {_header};
    for (MedicineBatchRow* row : _rows) {
        // A row may have no button, and a null entry must not get into the chain.
        if (row->toggleButton())
            chain.append(row->toggleButton());
    }
    return chain;
}

} // namespace korvel
