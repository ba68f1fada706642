/*
 * Lets the user search for products and move the chosen one into the given family. Typed text goes
 * to the search provider, whose results come back to showProducts; that drops the products already
 * in the family and fills the list. A click or a key handled by eventFilter leads to assign, which
 * queues the write. The rows of the list and the entries of _products must stay in the same order,
 * because assign finds the product by its row number.
 */
#include "modules/management/presentation/family_assign_dialog.h"

#include "modules/products/application/acting_permission.h"
#include "repositories/catalog_watches.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"
#include "shared/widgets/search_list_keys.h"
#include "shared/widgets/snack_bar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

namespace {

/** An edit that keeps every value of @p product but its family. */
ProductEdit joiningFamily(const Product& p, const QString& familyId)
{
    // The update takes a complete edit, so the other values are copied from the product as it was
    // listed. A field left out here would get its default instead of the product's value, so a new
    // field of ProductEdit belongs here too.
    return {.name = p.name,
            .shortName = p.shortName,
            .brand = p.brand,
            .itemType = p.itemType,
            .variant = p.variant,
            .presentationValue = p.presentationValue,
            .presentationUnit = p.presentationUnit,
            .categoryId = p.categoryId,
            .familyId = familyId,
            .salePriceCents = p.salePriceCents,
            .costPriceCents = p.costPriceCents,
            .wholesalePriceCents = p.wholesalePriceCents,
            .specialPrice1Cents = p.specialPrice1Cents,
            .specialPrice2Cents = p.specialPrice2Cents,
            .taxRateBps = p.taxRateBps,
            .unit = p.unit,
            .imagePath = p.imagePath,
            .inventoryMode = p.inventoryMode,
            .minStockQuantity = p.minStockQuantity};
}

} // namespace

FamilyAssignDialog::FamilyAssignDialog(AppServices& services, const Family& family, QWidget* parent)
    : QDialog(parent)
    , _services(services)
    , _family(family)
    , _search(new QLineEdit)
    , _message(new QLabel)
    , _list(new QListWidget)
{
    setObjectName(QStringLiteral("familyAssignDialog"));
    setWindowTitle(QStringLiteral("Asignar a ") + family.name);
    auto* layout = new QVBoxLayout(this);
    _search->setObjectName(QStringLiteral("assignSearchLineEdit"));
    _search->setPlaceholderText(QStringLiteral("Buscar producto para asignar"));
    _search->setClearButtonEnabled(true);
    _search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    layout->addWidget(_search);
    _message->setObjectName(QStringLiteral("assignMessage"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(_message);
    _list->setObjectName(QStringLiteral("assignList"));
    // Focus stays in the search box, so the user can go on typing; eventFilter passes the keys
    // meant for the list.
    _list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(_list, 1);
    if (parent && parent->window()) {
        // At most 640 wide and 70% of the window's height: a window of 1000 by 800 gives a dialog
        // of 640 by 560.
        const QSize area = parent->window()->size();
        resize(qMin(area.width(), 640), int(area.height() * 0.7));
    }

    // Has to exist before the first search below and before typing is connected, as both use it.
    _provider = productSearchProvider(
        services.db(), this, [this](const std::vector<Product>& products) { showProducts(products); },
        [this](const KorvelError& error) { showMessage(QStringLiteral("Error: ") + error.message()); });
    showMessage(QString());
    // Starts the first search with empty text, because textChanged reports only later edits.
    _provider->setText(QString());
    connect(_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { _provider->setText(text.trimmed()); });
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { assign(_list->row(item)); });
    _search->installEventFilter(this);
    _search->setFocus();
}

// Message and list take turns: a text hides the list, and an empty text hides the message and
// brings the list back.
void FamilyAssignDialog::showMessage(const QString& text)
{
    _message->setText(text);
    _message->setVisible(!text.isEmpty());
    _list->setVisible(text.isEmpty());
}

// Replaces the previous results. The filter runs before the list is filled, so row numbers match
// _products: if the second of three results is already in the family, row 1 holds the third, and
// assign(1) picks it.
void FamilyAssignDialog::showProducts(const std::vector<Product>& products)
{
    _products.clear();
    for (const Product& product : products)
        if (product.familyId != _family.id)
            _products.push_back(product);
    _list->clear();
    for (const Product& product : _products)
        _list->addItem(QStringLiteral("+  ") + product.name + QStringLiteral("\n      Código: ")
                       + product.internalCode);
    // Also the case when products matched but all of them are in the family already.
    if (_products.empty()) {
        showMessage(QStringLiteral("No se encontraron productos."));
        return;
    }
    showMessage(QString());
    // Selects a row at once, so the keys handled from the search box have a starting point.
    _list->setCurrentRow(0);
}

// Queues the change and returns; the snack bar reports the outcome later, and the dialog stays
// open for further products. A row outside the list, such as -1 for no row, is ignored.
void FamilyAssignDialog::assign(int row)
{
    if (row < 0 || row >= int(_products.size()))
        return;
    // Copies, because new results can replace _products before the queued work runs, and the
    // dialog itself may be gone by then.
    const Product product = _products[size_t(row)];
    const Family family = _family;
    _services.db()
        .run([product, family](Repositories& r) {
            // Checked inside the queued work and ahead of the update, so a refusal that throws
            // leaves the product as it was.
            ActingPermission::require(r, QStringLiteral("manage_families"));
            r.products().update(product, joiningFamily(product, family.id),
                                QStringLiteral("Asignado a familia ") + family.name);
        })
        .then(this,
              [this, name = product.name] { SnackBar::show(this, name + QStringLiteral(" asignado a la familia.")); })
        .orElse(this, [this](const KorvelError& error) {
            SnackBar::showError(this, QStringLiteral("Error: ") + error.message());
        });
}

// Sees key presses before the search box does. Returning true stops a key that the list has used
// from also acting in the box; other keys go on as usual.
bool FamilyAssignDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _search && event->type() == QEvent::KeyPress
        && handleSearchListKey(*static_cast<QKeyEvent*>(event), *_list, [this](int row) { assign(row); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace korvel
