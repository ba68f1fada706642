/*
 * Turns text typed or scanned into a search field into a list of matching products and opens the
 * chosen one for editing or repricing, depending on the user's permissions. Typed text goes to the
 * search provider, whose callback rebuilds the rows from scratch on each delivery. Enter bypasses
 * that list and looks the text up as a code, but both routes end in the same activation step.
 * Keyboard focus returns to the search field unless the user is moving through the rows.
 */
#include "modules/products/presentation/product_list_screen.h"

#include "modules/products/application/acting_permission.h"
#include "modules/products/presentation/archived_products_sheet.h"
#include "modules/products/presentation/product_form_screen.h"
#include "modules/products/presentation/product_price_dialog.h"
#include "modules/products/presentation/product_removal.h"
#include "modules/products/presentation/product_tile.h"
#include "repositories/catalog_watches.h"
#include "repositories/product_repository.h"
#include "repositories/watched_products_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/focus_request.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/sticky_search_focus.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

// toggleWatched() spells this key out as a literal, so a change here has to be made there too.
const QString editPermission = QStringLiteral("edit_products");
const QString pricePermission = QStringLiteral("change_prices");

// The label has no parent yet; the layout or stack it is added to takes ownership.
QLabel* centredMuted(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("role", QStringLiteral("muted"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

ProductListScreen::ProductListScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _total(new QLabel(this))
    , _search(new QLineEdit(this))
    , _archived(new QToolButton(this))
    , _body(new QStackedWidget(this))
    , _prompt(centredMuted(QStringLiteral("Escanea un código o escribe el nombre del producto que quieres modificar.")))
    , _results(new AsyncView)
{
    setObjectName(QStringLiteral("productListScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 0);

    auto* header = new QFrame(this);
    header->setFrameShape(QFrame::StyledPanel);
    auto* headerLayout = new QHBoxLayout(header);
    auto* icon = new QLabel(QStringLiteral("▦"), header);
    icon->setStyleSheet(QStringLiteral("font-size: 18pt;"));
    headerLayout->addWidget(icon);
    _total->setObjectName(QStringLiteral("totalProductsLabel"));
    _total->setText(QStringLiteral("Total de Productos Registrados en BD: 0"));
    headerLayout->addWidget(_total, 1);
    layout->addWidget(header);

    auto* searchRow = new QHBoxLayout;
    _search->setObjectName(QStringLiteral("productSearchLineEdit"));
    _search->setPlaceholderText(QStringLiteral("Buscar por nombre, marca o código interno"));
    _search->setClearButtonEnabled(true);
    _search->installEventFilter(this);
    searchRow->addWidget(_search, 1);
    _archived->setObjectName(QStringLiteral("archivedProductsButton"));
    _archived->setText(QStringLiteral("Archivados"));
    _archived->setToolTip(
        QStringLiteral("Ver archivados — \"Eliminar producto\" en realidad archiva, no borra; aquí se "
                       "restauran"));
    searchRow->addWidget(_archived);
    layout->addLayout(searchRow);

    _body->addWidget(_prompt);
    _body->addWidget(_results);
    layout->addWidget(_body, 1);
    setFocusProxy(_search);

    // onTextChanged() dereferences _searchProvider, which is assigned further down, so nothing may
    // put text in the field before then.
    connect(_search, &QLineEdit::textChanged, this, &ProductListScreen::onTextChanged);
    connect(_search, &QLineEdit::returnPressed, this, &ProductListScreen::openExactMatch);
    connect(_archived, &QToolButton::clicked, this, &ProductListScreen::openArchived);
    connect(&services.currentUser(), &CurrentUserState::changed, this, &ProductListScreen::refreshOwnerParts);
    connect(&services.focusRequests().productListSearchFocusRequest, &FocusRequest::requested, this,
            &ProductListScreen::focusSearchSoon);
    // The label keeps its initial 0 until the first count arrives.
    totalProductsCountProvider(services.db(), this, [this](const qint64& count) {
        _total->setText(QStringLiteral("Total de Productos Registrados en BD: ") + QString::number(count));
    });
    _searchProvider = productSearchProvider(
        services.db(), this, [this](const std::vector<Product>& products) { showResults(products); },
        [this](const KorvelError& error) { _results->showError(error.message()); });
    // Moving through the result rows keeps the focus there; anywhere else it comes back to the search.
    new StickySearchFocus(this, _search, [this] { return !focusInsideResults(); });
    refreshOwnerParts();
    focusSearchSoon();
}

bool ProductListScreen::focusInsideResults() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && _results->isAncestorOf(focus);
}

// The zero timer waits for the event loop, so the focus moves after the current event, or the
// construction of this screen, has finished. The visibility test runs at that later moment and
// stops a hidden screen from taking the focus.
void ProductListScreen::focusSearchSoon()
{
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            _search->setFocus(Qt::OtherFocusReason);
    });
}

// Depends on the role, not on a permission key, and runs again whenever the current user changes.
void ProductListScreen::refreshOwnerParts()
{
    _archived->setVisible(_services.currentUser().currentUserRole() == QStringLiteral("owner"));
}

// Emptying the field only switches to the prompt; the provider keeps its last text, so its results
// can still rebuild the hidden rows.
void ProductListScreen::onTextChanged(const QString& text)
{
    const QString query = text.trimmed();
    if (query.isEmpty()) {
        _body->setCurrentWidget(_prompt);
        return;
    }
    _body->setCurrentWidget(_results);
    // The comparison uses trimmed text: going from "pan" to "pan " starts no search and leaves the
    // rows in place. Clearing the field and typing the same query again likewise shows the
    // existing results without a loading state.
    if (query != _searchProvider->text()) {
        _results->showLoading();
        _searchProvider->setText(query);
    }
}

void ProductListScreen::showResults(const std::vector<Product>& products)
{
    if (_searchProvider->text().trimmed().isEmpty())
        return;
    const CurrentUserState& user = _services.currentUser();
    const bool canWatch = user.currentUserCan(editPermission);
    const bool canDelete = user.currentUserCan(QStringLiteral("delete_products"));
    // Has to be read before the new content replaces the rows, because the focused row goes away
    // with them. Afterwards the focus lands on the first row, even if it was on the third, or on
    // the search field when nothing matches.
    const bool hadFocus = focusInsideResults();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(0);
    _tiles.clear();
    if (products.empty())
        layout->addWidget(centredMuted(QStringLiteral("Sin coincidencias.")), 1);
    for (const Product& product : products) {
        auto* tile = new ProductTile(product, canWatch, canDelete, content);
        // The product is captured by value: the vector belongs to the caller, while these handlers
        // run on later clicks.
        connect(tile, &ProductTile::activated, this, [this, product] { activate(product); });
        connect(tile, &ProductTile::watchedToggled, this, [this, product] { toggleWatched(product); });
        connect(tile, &ProductTile::deleteRequested, this,
                [this, product] { ProductRemoval::removeFromList(this, _services, product); });
        tile->installEventFilter(this);
        layout->addWidget(tile);
        auto* divider = new QFrame(content);
        divider->setFrameShape(QFrame::HLine);
        layout->addWidget(divider);
        _tiles.append(tile);
    }
    // Leaves room below the last row, and the stretch keeps a short list at the top.
    layout->addSpacing(96);
    layout->addStretch();
    QScrollArea* scroll = scrollingPage(content);
    _results->setContent(scroll);
    _results->showContent();
    // A row that changed under the keyboard (the eye, a new price) leaves the focus in the list.
    if (hadFocus && !_tiles.isEmpty())
        _tiles.front()->setFocus(Qt::OtherFocusReason);
    else if (hadFocus)
        _search->setFocus(Qt::OtherFocusReason);
}

// Serves the search field and every row; returning true consumes the key so that the widget does
// not handle it as well.
bool ProductListScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Rows can exist behind the prompt, so having tiles is not enough: the results page must be
    // the one showing.
    if (watched == _search && key == Qt::Key_Down && !_tiles.isEmpty() && _body->currentWidget() == _results) {
        _tiles.front()->setFocus(Qt::TabFocusReason);
        return true;
    }
    auto* tile = qobject_cast<ProductTile*>(watched);
    const int index = tile ? int(_tiles.indexOf(tile)) : -1;
    if (index >= 0 && (key == Qt::Key_Down || key == Qt::Key_Up)) {
        // With three rows, Up on row 0 gives -1 and goes to the search field, while Down on row 2
        // gives 3, which moves nothing but is still consumed.
        const int next = index + (key == Qt::Key_Down ? 1 : -1);
        if (next < 0)
            _search->setFocus(Qt::BacktabFocusReason);
        else if (next < _tiles.size())
            _tiles[next]->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (index >= 0 && key == Qt::Key_Escape) {
        _search->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Queries the database directly instead of reading the rows, so a scanner that sends Enter right
// after the code need not wait for the search. When no product has the code, the screen stays as
// it is.
void ProductListScreen::openExactMatch()
{
    const QString code = _search->text().trimmed();
    if (code.isEmpty())
        return;
    _services.db()
        .run([code](Repositories& r) { return r.products().findByCode(code); })
        .then(this, [this](const std::optional<Product>& product) {
            if (product)
                activate(*product);
        });
}

// Editing wins when the user holds both permissions; the price dialog is for those who may only
// change prices. With neither, activation does nothing.
void ProductListScreen::activate(const Product& product)
{
    const CurrentUserState& user = _services.currentUser();
    if (user.currentUserCan(editPermission)) {
        openForm(product.id);
    } else if (user.currentUserCan(pricePermission)) {
        showProductPriceDialog(this, _services, product);
        focusSearchSoon();
    }
}

void ProductListScreen::openForm(const QString& productId)
{
    RootNavigator* navigator = RootNavigator::of(this);
    if (!navigator)
        return;
    // Created only once a navigator is known, since the form has no parent and is handed over by
    // the push below.
    auto* form = new ProductFormScreen(_services, productId, false);
    // The focus returns to the search field (with the scanned code kept) once the page closes.
    connect(form, &QObject::destroyed, this, &ProductListScreen::focusSearchSoon);
    navigator->push(form);
}

// Writes the opposite of what the row showed when it was built. Two quick clicks on an unwatched
// row therefore both store true until a refresh replaces the row.
void ProductListScreen::toggleWatched(const Product& product)
{
    _services.db()
        .run([product](Repositories& r) {
            // Checked in the same database job, ahead of the write, because the permission read
            // when the row was built may have changed since.
            ActingPermission::require(r, QStringLiteral("edit_products"));
            r.watchedProducts().setWatched(product, !product.watched);
            return true;
        })
        .then(this, [](bool) {})
        .orElse(this, [this](const KorvelError& error) {
            SnackBar::showError(this, QStringLiteral("Error: ") + error.message());
        });
}

void ProductListScreen::openArchived()
{
    // The role is read again now: nothing opens for anyone but the owner.
    if (_services.currentUser().currentUserRole() != QStringLiteral("owner"))
        return;
    ArchivedProductsSheet sheet(_services, this);
    // Blocks until the sheet closes, so the focus request comes after it.
    sheet.exec();
    focusSearchSoon();
}

} // namespace korvel
