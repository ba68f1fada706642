/*
 * Shows a stored product's sale modes as chips and writes additions and removals to the database
 * as they happen. The constructor subscribes to the product's modes; each delivery goes through
 * showModes, which keeps the stored rows beside the chips so that a chip's position finds its row.
 * openDialog and retire start the writes, and neither touches the chips: those change when the
 * subscription delivers again. Failures end in a snack bar.
 */
#include "modules/products/presentation/live_sale_modes_section.h"

#include "modules/products/application/acting_permission.h"
#include "modules/products/application/draft_sale_mode.h"
#include "modules/products/presentation/sale_mode_chip_flow.h"
#include "modules/products/presentation/sale_mode_dialog.h"
#include "repositories/catalog_watches.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/snack_bar.h"

#include <QPointer>
#include <QVBoxLayout>

namespace korvel {

namespace {

/** Changing a product's sale modes takes both rights, held when the write runs. */
void requireSaleModeRights(Repositories& repositories)
{
    ActingPermission::require(repositories, QStringLiteral("edit_products"));
    ActingPermission::require(repositories, QStringLiteral("special_rules"));
}

} // namespace

// The kind is worked out once, here, from the unit of the product copy, so a later change of unit
// needs a new section.
LiveSaleModesSection::LiveSaleModesSection(AppServices& services, const Product& product, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _product(product)
    , _kind(saleModeKindForUnit(product.unit))
    , _view(new AsyncView)
    , _flow(new SaleModeChipFlow)
{
    setObjectName(QStringLiteral("liveSaleModesSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);
    _view->setContent(_flow);
    connect(_flow, &SaleModeChipFlow::addRequested, this, &LiveSaleModesSection::openDialog);
    connect(_flow, &SaleModeChipFlow::removeRequested, this, &LiveSaleModesSection::retire);
    productSaleModesProvider(
        _services.db(), this, _product.id, [this](const std::vector<SaleMode>& modes) { showModes(modes); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

QPushButton* LiveSaleModesSection::addButton() const
{
    return _flow->addButton();
}

void LiveSaleModesSection::showModes(const std::vector<SaleMode>& modes)
{
    // retire looks rows up by chip position, so this list has to change together with the chips.
    _modes = modes;
    QList<DraftSaleMode> shown;
    for (const SaleMode& mode : modes)
        shown.append(DraftSaleMode::fromStored(mode));
    _flow->showModes(_kind, shown,
                     _kind == SaleModeKind::Presentations
                         ? QStringLiteral("Sin presentaciones rápidas. En Ventas se venderá con el flujo normal.")
                         : QStringLiteral("Sin promociones. F11 no aplicará descuentos para este producto."));
    _view->showContent();
}

void LiveSaleModesSection::openDialog()
{
    // exec runs its own event loop, in which this section and the dialog could both be destroyed.
    // The QPointer is then null and the delete below does nothing.
    QPointer<SaleModeDialog> dialog = SaleModeDialog::create(_kind, _product.salePriceCents, _product.unit, this);
    dialog->setAddAction([this](SaleModeDialog& shown, const DraftSaleMode& mode) { store(shown, mode); });
    dialog->exec();
    delete dialog;
}

void LiveSaleModesSection::store(SaleModeDialog& dialog, const DraftSaleMode& mode)
{
    // The answer comes after the write, when the user may have closed the dialog already; the
    // QPointer tells both callbacks whether it still exists.
    const QPointer<SaleModeDialog> shown(&dialog);
    _services.db()
        .run([row = mode.toNewSaleMode(_product.id)](Repositories& r) {
            requireSaleModeRights(r);
            return r.products().addSaleMode(row);
        })
        .then(this,
              [shown](const SaleMode&) {
                  if (shown && shown->isVisible())
                      shown->accept();
              })
        .orElse(this, [this, shown](const KorvelError& error) {
            if (shown)
                shown->addFailed();
            showFailure(error.message());
        });
}

void LiveSaleModesSection::retire(int position)
{
    // A position without a row, such as 2 when two modes are held, is ignored.
    if (position < 0 || position >= int(_modes.size()))
        return;
    // The row is copied into the task, since _modes may be replaced before the worker gets to it.
    _services.db()
        .run([mode = _modes[size_t(position)]](Repositories& r) {
            requireSaleModeRights(r);
            r.products().deactivateSaleMode(mode);
        })
        .then(this, [] {})
        .orElse(this, [this](const KorvelError& error) { showFailure(error.message()); });
}

void LiveSaleModesSection::showFailure(const QString& message)
{
    SnackBar::showError(this, QStringLiteral("Error: ") + message);
}

} // namespace korvel
