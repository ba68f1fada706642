/*
 * Shows the form's pending sale modes as chips and sends add and remove requests back as signals.
 * It keeps its own copy of the unit, price and drafts for display and for opening the dialog.
 * Neither signal changes _drafts here, so the chips follow only once the form calls showDrafts
 * with its new list.
 */
#include "modules/products/presentation/draft_sale_modes_section.h"

#include "modules/products/presentation/sale_mode_chip_flow.h"
#include "modules/products/presentation/sale_mode_dialog.h"

#include <QPointer>
#include <QVBoxLayout>

namespace korvel {

DraftSaleModesSection::DraftSaleModesSection(QWidget* parent)
    : QWidget(parent)
    , _flow(new SaleModeChipFlow(this))
{
    setObjectName(QStringLiteral("draftSaleModesSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_flow);
    connect(_flow, &SaleModeChipFlow::addRequested, this, &DraftSaleModesSection::openDialog);
    connect(_flow, &SaleModeChipFlow::removeRequested, this, &DraftSaleModesSection::draftRemoved);
    showChips();
}

QPushButton* DraftSaleModesSection::addButton() const
{
    return _flow->addButton();
}

void DraftSaleModesSection::setProduct(const QString& unit, std::optional<qint64> salePriceCents)
{
    _unit = unit;
    _salePriceCents = salePriceCents;
    const SaleModeKind kind = saleModeKindForUnit(unit);
    // Unit and price are already stored at this point, since the next dialog needs them even when
    // the kind stays the same. The chips depend on kind and drafts alone, so they need no rebuild.
    if (kind == _kind)
        return;
    _kind = kind;
    showChips();
}

void DraftSaleModesSection::showDrafts(const QList<DraftSaleMode>& drafts)
{
    _drafts = drafts;
    showChips();
}

void DraftSaleModesSection::showChips()
{
    _flow->showModes(_kind, _drafts,
                     _kind == SaleModeKind::Presentations
                         ? QStringLiteral("Sin presentaciones rápidas.")
                         : QStringLiteral("Sin promociones. F11 no aplicará descuentos para este producto."));
}

void DraftSaleModesSection::openDialog()
{
    // exec runs an event loop in which the dialog may be destroyed, for instance along with its
    // parent. The QPointer then turns null and the delete below does nothing instead of freeing it
    // twice.
    QPointer<SaleModeDialog> dialog = SaleModeDialog::create(_kind, _salePriceCents, _unit, this);
    dialog->setAddAction([this](SaleModeDialog& shown, const DraftSaleMode& mode) {
        Q_EMIT draftAdded(mode);
        shown.accept();
    });
    dialog->exec();
    delete dialog;
}

} // namespace korvel
