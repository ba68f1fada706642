/*
 * Finds what goods to adjust, by typing, scanning or picking a family. An empty search box shows
 * the family list; any text switches _body to the name matches delivered by _searchProvider. Enter
 * first tries the text as an exact code and only then falls back to the highlighted match, waiting
 * in _pendingSubmit if the name search has not answered yet. _resultsText records which text
 * _results belong to, and both the arrows and Enter check it before using a match. A product in a
 * family leads to the family's entry page, any other product to the adjust dialog, and both bring
 * the user back to a cleared, focused search.
 */
#include "modules/management/presentation/inventory_home_screen.h"

#include "core/catalog/product_display.h"
#include "modules/management/presentation/adjust_stock_dialog.h"
#include "modules/management/presentation/family_inventory_entry_screen.h"
#include "modules/management/presentation/family_stock_list_model.h"
#include "repositories/catalog_watches.h"
#include "repositories/family_repository.h"
#include "repositories/product_repository.h"
#include "repositories/stock_watches.h"
#include "services/app_services.h"
#include "shared/widgets/focus_request.h"
#include "shared/widgets/list_pages.h"
#include "shared/widgets/menu_row_delegate.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/row_list.h"
#include "shared/widgets/shortcut_registry.h"
#include "shared/widgets/sticky_search_focus.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace korvel {

namespace {

/** The matches as rows for MenuRowDelegate: the display name over the internal code. */
void fillMatchRows(QStandardItemModel* model, const std::vector<Product>& products)
{
    // Also deletes the previous items, which the model owns; the new ones pass to it with
    // appendColumn. With no products the model simply stays empty.
    model->clear();
    QList<QStandardItem*> items;
    items.reserve(qsizetype(products.size()));
    for (const Product& product : products) {
        auto* item = new QStandardItem(ProductDisplayName::displayName(product));
        item->setData(product.internalCode, MenuRowDelegate::SubtitleRole);
        items.append(item);
    }
    if (!items.isEmpty())
        model->appendColumn(items);
}

} // namespace

InventoryHomeScreen::InventoryHomeScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _search(new QLineEdit(this))
    , _body(new QStackedWidget(this))
    , _matchList(new QListView)
    , _matches(new ListPages(QStringLiteral("inventoryMatchesMessage"), QStringLiteral("inventoryMatchesList"),
                             QWIDGETSIZE_MAX, _matchList))
    , _matchRows(new QStandardItemModel(this))
    , _families(new FamilyStockListModel(this))
{
    setObjectName(QStringLiteral("inventoryHomeScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    _search->setObjectName(QStringLiteral("inventorySearchLineEdit"));
    _search->setPlaceholderText(QStringLiteral("Escanea o escribe código/nombre"));
    _search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    layout->addWidget(_search);
    auto* help = new QLabel(
        QStringLiteral("Enter abre el ajuste directo si el código coincide exacto. Si no, busca por nombre: usa las "
                       "flechas ↑/↓ para elegir y Enter para abrir. Sin ninguna coincidencia, no pasa nada."));
    help->setProperty("role", QStringLiteral("muted"));
    help->setWordWrap(true);
    layout->addWidget(help);

    auto* familiesPage = new QWidget;
    auto* familiesLayout = new QVBoxLayout(familiesPage);
    familiesLayout->setContentsMargins(0, 8, 0, 0);
    auto* heading = new QLabel(QStringLiteral("Familias de productos"));
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    familiesLayout->addWidget(heading);
    auto* familyList = new QListView;
    auto* families = new ListPages(QStringLiteral("familiesMessage"), QStringLiteral("familyStockList"),
                                   QWIDGETSIZE_MAX, familyList);
    auto* familyRows = new MenuRowDelegate(familyList);
    familyRows->setMenuShown(false);
    setUpRowList(familyList, _families, familyRows);
    // Every row is as tall as the first: the first show measures one row, not each of 1,500 families.
    familyList->setUniformItemSizes(true);
    familiesLayout->addWidget(families, 1);
    for (QLabel* message : {families->message(), _matches->message()}) {
        message->setProperty("role", QStringLiteral("muted"));
        message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // The families page has to be added first: onTextChanged returns to it as index 0.
    _body->addWidget(familiesPage);
    _body->addWidget(_matches);
    layout->addWidget(_body, 1);
    // Focus given to the screen as a whole lands in the search box.
    setFocusProxy(_search);

    connect(_search, &QLineEdit::textChanged, this, &InventoryHomeScreen::onTextChanged);
    connect(_search, &QLineEdit::returnPressed, this, &InventoryHomeScreen::submit);
    auto* matchRows = new MenuRowDelegate(_matchList);
    matchRows->setMenuShown(false);
    setUpRowList(_matchList, _matchRows, matchRows);
    _matchList->setUniformItemSizes(true);
    connect(_matchList, &QListView::clicked, this, [this](const QModelIndex& index) {
        const int row = index.row();
        if (index.isValid() && row < int(_results.size())) {
            // Copied, because a later search answer replaces _results while the dialog or the
            // family read may still need the product.
            const Product product = _results[size_t(row)];
            openProduct(product);
        }
    });
    _searchProvider = productSearchProvider(
        services.db(), this, [this](const std::vector<Product>& products) { showMatches(products); },
        [this](const KorvelError& error) {
            // Drops an Enter that was waiting for this search, so a later answer does not open a
            // product on its own.
            _pendingSubmit.reset();
            _matches->message()->setText(QStringLiteral("Error: ") + error.message());
            _matches->setCurrentWidget(_matches->message());
        });

    // Kept alive behind the till, this screen reads nothing while hidden: every sale writes stock.
    services.db()
        .watch<std::vector<Family>>(
            FamilyRepository::tables(), this, [](Repositories& r) { return r.families().getAll(); },
            [this, families](const std::vector<Family>& rows) { showFamilies(rows, families); },
            [families](const KorvelError& error) {
                families->message()->setText(QStringLiteral("Error: ") + error.message());
                families->setCurrentWidget(families->message());
            })
        ->pauseWhileHidden(this);
    // Stock arrives separately from the families and may come before or after them; the model
    // accepts either order.
    familyQuantitiesProvider(services.db(), this, [this](const QHash<QString, double>& quantities) {
        _families->setQuantities(quantities);
    })->pauseWhileHidden(this);
    connect(familyList, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            pushFamilyPage(_families->family(index.row()));
    });

    ShortcutRegistry& keys = services.shortcuts();
    keys.bind(Qt::Key_Down, ShortcutScope::Frame, this, QStringLiteral("Inventario: siguiente coincidencia"),
              [this] { return moveHighlight(1); });
    keys.bind(Qt::Key_Up, ShortcutScope::Frame, this, QStringLiteral("Inventario: coincidencia anterior"),
              [this] { return moveHighlight(-1); });
    // Lets other parts of the program send the cursor back to the search box through the shared
    // focus request.
    connect(&services.focusRequests().inventorySearchFocusRequest, &FocusRequest::requested, this,
            &InventoryHomeScreen::focusSearchSoon);
    new StickySearchFocus(this, _search, [this] { return isActive(); });
    focusSearchSoon();
}

void InventoryHomeScreen::showFamilies(const std::vector<Family>& rows, ListPages* families)
{
    // The model is updated even for an empty list, so no old rows stay behind the message.
    _families->setFamilies(rows);
    if (rows.empty()) {
        families->message()->setText(QStringLiteral("No hay familias registradas todavía."));
        families->setCurrentWidget(families->message());
        return;
    }
    families->setCurrentWidget(families->view());
}

QString InventoryHomeScreen::query() const
{
    return _search->text().trimmed();
}

void InventoryHomeScreen::focusSearchSoon()
{
    // Waits until the current event has been handled, and checks visibility then, not at the call:
    // a screen hidden in the meantime does not take the focus. The timer is dropped if the screen
    // is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            _search->setFocus(Qt::OtherFocusReason);
    });
}

void InventoryHomeScreen::onTextChanged(const QString&)
{
    // Every edit starts again at the first match, even one that changes only spaces around the
    // text.
    _highlight = 0;
    const QString text = query();
    if (text.isEmpty()) {
        _body->setCurrentIndex(0);
        return;
    }
    _body->setCurrentWidget(_matches);
    if (text != _searchProvider->text()) {
        // The old rows stay in _results but no longer count as an answer: until showMatches runs,
        // the arrows do not move and Enter waits.
        _resultsText.reset();
        _matches->setCurrentIndex(0);
        _searchProvider->setText(text);
    } else {
        showMatches(_results);
    }
}

void InventoryHomeScreen::showMatches(const std::vector<Product>& products)
{
    _results = products;
    // Set before the pending Enter is handled below, since finishSubmit refuses a text that
    // differs from _resultsText.
    _resultsText = _searchProvider->text();
    fillMatchRows(_matchRows, products);
    if (products.empty()) {
        _matches->message()->setText(QStringLiteral("Sin resultados."));
        _matches->setCurrentWidget(_matches->message());
    } else {
        _matches->setCurrentWidget(_matchList);
        showHighlight();
    }
    // Completes an Enter pressed before the answer came, but only if the answer is for that same
    // text: one for "ca" does not complete an Enter on "cafe".
    if (_pendingSubmit && *_pendingSubmit == *_resultsText) {
        // finishSubmit takes its text by reference, so it gets a copy that outlives the reset of
        // _pendingSubmit.
        const QString text = *_pendingSubmit;
        _pendingSubmit.reset();
        finishSubmit(text);
    }
}

bool InventoryHomeScreen::moveHighlight(int step)
{
    // With an empty box the family list is showing and the key is left unused; with text it is
    // taken even if there is nothing to move through.
    if (query().isEmpty())
        return false;
    // An unset _resultsText never equals the query, so a search still under way fails this test.
    // With three results, a step down from row 2 gives clamp(3, 0, 2) = 2.
    if (_resultsText == query() && !_results.empty()) {
        _highlight = std::clamp(_highlight + step, 0, int(_results.size()) - 1);
        showHighlight();
    }
    return true;
}

void InventoryHomeScreen::showHighlight()
{
    // A row outside the model gives an invalid index, and the list is left alone.
    const QModelIndex index = _matchRows->index(_highlight, 0);
    if (!index.isValid())
        return;
    _matchList->setCurrentIndex(index);
    _matchList->scrollTo(index);
}

void InventoryHomeScreen::submit()
{
    const QString text = query();
    if (text.isEmpty())
        return;
    // The exact code is looked up first, so a scanned code opens its own product whatever the name
    // search has highlighted. The text is captured here because the box may change before the
    // answer arrives.
    _services.db()
        .run([text](Repositories& r) { return r.products().findByCode(text); })
        .then(this, [this, text](const std::optional<Product>& product) {
            if (product) {
                resetSearch();
                openProduct(*product);
                return;
            }
            // No product has this code. If the name matches for the text are already here, the
            // highlighted one is opened at once; with no matches finishSubmit does nothing and the
            // typed text stays.
            if (_resultsText == text) {
                finishSubmit(text);
                return;
            }
            // The name search has not answered this text yet: Enter completes when it does.
            _pendingSubmit = text;
            // Typing normally has already started this search, so it is asked for only when the
            // provider holds another text.
            if (_searchProvider->text() != text)
                _searchProvider->setText(text);
        });
}

void InventoryHomeScreen::finishSubmit(const QString& text)
{
    if (_resultsText != text || _results.empty())
        return;
    // The highlight is held inside the results, so 5 with three results picks row 2. The product
    // is copied to stay valid through the reset and whatever opens next.
    const Product product = _results[size_t(std::clamp(_highlight, 0, int(_results.size()) - 1))];
    resetSearch();
    openProduct(product);
}

void InventoryHomeScreen::openProduct(const Product& product)
{
    // Goods of a family are entered on the family's page, so the member itself is not passed on.
    if (product.familyId) {
        openFamily(*product.familyId);
        return;
    }
    // The callback can run after this screen is gone; the guarded pointer turns it into a no-op
    // then.
    QPointer<InventoryHomeScreen> self(this);
    showAdjustStockDialog(this, _services, product, [self] {
        if (!self)
            return;
        self->resetSearch();
        self->focusSearchSoon();
    });
}

void InventoryHomeScreen::openFamily(const QString& familyId)
{
    // A product carries only its family's id, while the entry page needs the whole family, so it
    // is read here.
    _services.db()
        .run([familyId](Repositories& r) { return r.families().getById(familyId); })
        .then(this, [this](const std::optional<Family>& family) {
            if (family) {
                pushFamilyPage(*family);
                return;
            }
            // The family no longer exists: nothing opens and the search is made ready for the next
            // product.
            resetSearch();
            focusSearchSoon();
        });
}

void InventoryHomeScreen::pushFamilyPage(const Family& family)
{
    RootNavigator* navigator = RootNavigator::of(this);
    if (!navigator)
        return;
    auto* page = new FamilyInventoryEntryScreen(_services, family);
    // Tied to the page's destruction, so the search is reset however the page was closed. With
    // this screen as the context, the connection ends if the screen goes first.
    connect(page, &QObject::destroyed, this, [this] {
        resetSearch();
        focusSearchSoon();
    });
    navigator->push(page);
}

void InventoryHomeScreen::resetSearch()
{
    // Forgets a waiting Enter as well, otherwise a late answer could still open a product after
    // the box was cleared.
    _pendingSubmit.reset();
    // Clearing a box that has text runs onTextChanged, which brings the family list back. An
    // already empty box sends no signal, so the highlight is also reset here.
    _search->clear();
    _highlight = 0;
}

} // namespace korvel
