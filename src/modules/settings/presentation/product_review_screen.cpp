/*
 * Shows the pending products as a list with one card beside it and carries out what the card asks
 * for. pendingProductReviewsProvider delivers the products to showProducts, which updates the
 * model, keeps a current row and calls showCurrent to fill the card. The card's buttons lead back
 * to confirmAsNew and mergeInto, which mark the product as working, run a database task and clear
 * the mark on success or failure. The screen takes no row out of the list itself; rows change only
 * with the next delivery. Work is tracked by product id, since the card may show another product
 * by the time a task ends.
 */
#include "modules/settings/presentation/product_review_screen.h"

#include "core/catalog/product_display.h"
#include "core/utils/counted_text.h"
#include "modules/products/application/acting_permission.h"
#include "modules/products/presentation/confirm_dialog.h"
#include "modules/products/presentation/product_form_screen.h"
#include "modules/settings/presentation/pending_product_card.h"
#include "modules/settings/presentation/pending_product_list_model.h"
#include "modules/settings/presentation/select_product_search_dialog.h"
#include "repositories/catalog_watches.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/menu_row_delegate.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/row_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace korvel {

namespace {

// The right that confirming, merging and confirming all require from the acting user.
const QString editProducts = QStringLiteral("edit_products");

QString quoted(const Product& product)
{
    return QStringLiteral("\"") + ProductDisplayName::displayName(product) + QStringLiteral("\"");
}

} // namespace

ProductReviewScreen::ProductReviewScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _view(new AsyncView)
    , _confirmAll(new BusyButton(QString()))
    , _empty(new QWidget)
    , _content(new QWidget)
    , _model(new PendingProductListModel(this))
    , _list(new QListView)
{
    setObjectName(QStringLiteral("productReviewScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    auto* titleBar = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Artículos por revisar"));
    title->setProperty("role", QStringLiteral("heading"));
    titleBar->addWidget(title, 1);
    _confirmAll->setObjectName(QStringLiteral("confirmAllButton"));
    _confirmAll->setStyleSheet(
        QStringLiteral("QPushButton { background: #39E75F; color: #0b2e13; padding: 4px 12px; }"));
    // Stays hidden until showProducts has something to confirm.
    _confirmAll->hide();
    titleBar->addWidget(_confirmAll);
    layout->addLayout(titleBar);

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto* emptyLayout = new QVBoxLayout(_empty);
    auto* check = new QLabel(QStringLiteral("✓"));
    check->setAlignment(Qt::AlignCenter);
    check->setStyleSheet(QStringLiteral("color: rgba(57, 231, 95, 0.6); font-size: 48pt;"));
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(check);
    auto* emptyText = new QLabel(QStringLiteral("No hay artículos pendientes de revisión."));
    emptyText->setObjectName(QStringLiteral("noPendingReviews"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    bodyLayout->addWidget(_empty, 1);
    auto* contentLayout = new QHBoxLayout(_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(16);
    _list->setObjectName(QStringLiteral("pendingProductList"));
    auto* delegate = new MenuRowDelegate(_list);
    delegate->setMenuShown(false);
    setUpRowList(_list, _model, delegate);
    // Lets the view measure one row and use that size for the rest, which keeps long lists quick.
    // It relies on the rows having equal height.
    _list->setUniformItemSizes(true);
    contentLayout->addWidget(_list, 2);
    auto* cardColumn = new QWidget;
    _cardColumn = new QVBoxLayout(cardColumn);
    _cardColumn->setContentsMargins(0, 0, 0, 0);
    // The stretch fills the space under the card. The card is created later and goes in at
    // position 0, above it.
    _cardColumn->addStretch(1);
    contentLayout->addWidget(scrollingPage(cardColumn), 3);
    bodyLayout->addWidget(_content, 1);
    _view->setContent(body);
    // Connected after setUpRowList has been given the model, because a view has no selection model
    // before it has a model, and setting another model later would replace it and leave this
    // connection behind.
    connect(_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &ProductReviewScreen::showCurrent);
    // A reset clears the current index without a currentChanged signal, so the card has to follow
    // this signal as well.
    connect(_model, &QAbstractItemModel::modelReset, this, &ProductReviewScreen::showCurrent);
    layout->addWidget(_view, 1);

    connect(_confirmAll, &QPushButton::clicked, this, &ProductReviewScreen::confirmAll);
    pendingProductReviewsProvider(
        services.db(), this, [this](const std::vector<Product>& products) { showProducts(products); },
        [this](const KorvelError& error) {
            // There is no list to confirm while the error is shown. The next delivery brings the
            // button back if it holds products.
            _confirmAll->hide();
            _view->showError(error.message());
        });
}

QString ProductReviewScreen::badgeText(double score)
{
    return QString::number(std::lround(score * 100)) + QStringLiteral("% similitud");
}

// Compares the raw score, not the rounded text: 0.797 reads "80% similitud" and is still blue,
// while 0.8 itself is orange.
QString ProductReviewScreen::badgeColour(double score)
{
    return score >= 0.8 ? QStringLiteral("#FF8A00") : QStringLiteral("#168BFF");
}

void ProductReviewScreen::showProducts(const std::vector<Product>& products)
{
    // Kept for confirmAll, which uses it as its guard and as the number in its question.
    _listed = int(products.size());
    // Read before setProducts, because a reset drops the current index. What is kept is the row
    // number: with row 4 of five products current and four left, the clamp gives row 3, and on the
    // first delivery -1 becomes row 0.
    const int current = _list->currentIndex().row();
    _model->setProducts(products);
    // The keyboard stays on the row it was on, or the one now at its place.
    if (!products.empty() && !_list->currentIndex().isValid())
        _list->setCurrentIndex(_model->index(std::clamp(current, 0, int(products.size()) - 1)));
    // When the same products arrive again the model updates in place and neither connected signal
    // fires, so the card gets an edited price or name only through this call.
    showCurrent();
    // The keyboard enters the screen on the list, where the arrows walk the products.
    setFocusProxy(products.empty() ? nullptr : _list);
    _empty->setVisible(products.empty());
    _content->setVisible(!products.empty());
    _confirmAll->setText(QStringLiteral("Confirmar todos (") + QString::number(_listed) + QStringLiteral(")"));
    _confirmAll->setVisible(!products.empty());
    // Replaces whatever the view showed before, including an earlier error.
    _view->showContent();
}

void ProductReviewScreen::showCurrent()
{
    const QModelIndex current = _list->currentIndex();
    // The card is hidden rather than deleted, so the next current row can use it again.
    if (!current.isValid()) {
        if (_card)
            _card->hide();
        return;
    }
    const Product& product = _model->product(current.row());
    if (!_card) {
        // Built once, with the first current row. The handlers take the product as an argument
        // from the card, so they stay right when the card moves on to another row.
        PendingProductCard::Actions actions {
            .confirm = [this](const Product& p) { confirmAsNew(p); },
            .merge = [this](const Product& p, const Product& target) { mergeInto(p, target); },
            .searchAndMerge =
                [this](const Product& p) {
                    // The dialog runs modally and receives the product's own id. Closing it
                    // without a choice changes nothing; a choice still has to pass the question in
                    // mergeInto.
                    SelectProductSearchDialog dialog(_services, p.id, this);
                    if (dialog.exec() == QDialog::Accepted && dialog.chosen())
                        mergeInto(p, *dialog.chosen());
                },
            .edit =
                [this](const Product& p) {
                    if (RootNavigator* navigator = RootNavigator::of(this))
                        navigator->push(new ProductFormScreen(_services, p.id, false));
                },
        };
        _card = new PendingProductCard(_services, product, std::move(actions));
        _cardColumn->insertWidget(0, _card);
    } else {
        _card->setProduct(product);
    }
    // Taken from the model after setProduct, which leaves the working state alone. Moving off a
    // product whose merge is running frees the buttons for the next one, and moving back disables
    // them again.
    _card->setWorking(_model->isWorking(product.id));
    _card->show();
}

void ProductReviewScreen::setWorking(const QString& productId, bool working)
{
    // The model is told in every case, the card only while it shows this product; otherwise a
    // finished task would enable the buttons of a different one.
    _model->setWorking(productId, working);
    if (_card && _card->product().id == productId)
        _card->setWorking(working);
}

void ProductReviewScreen::confirmAsNew(const Product& product)
{
    setWorking(product.id, true);
    // The callbacks run after this call has returned, so they hold their own copy of the id
    // instead of the borrowed product.
    const QString id = product.id;
    _services.db()
        .run([product](Repositories& r) {
            // Checked before the write, so a refusal leaves the review status as it was.
            ActingPermission::require(r, editProducts);
            r.products().setReviewStatus(product);
        })
        .then(this, [this, id] { setWorking(id, false); })
        .orElse(this, [this, id](const KorvelError& error) {
            // The mark must be cleared on failure too, or the buttons would stay off and the user
            // could not try again.
            setWorking(id, false);
            SnackBar::showError(this, QStringLiteral("Error al confirmar producto: ") + error.message());
        });
}

void ProductReviewScreen::mergeInto(const Product& duplicate, const Product& target)
{
    const QString text = QStringLiteral("El producto ") + quoted(duplicate) + QStringLiteral(" se unirá a ")
        + quoted(target)
        + QStringLiteral(".\n\n• Sus códigos de barras y existencias se transferirán al producto existente.\n"
                         "• El producto duplicado se archivará automáticamente.");
    // Declining returns before anything is marked or sent to the database.
    if (!confirmDialog(this, QStringLiteral("¿Unir producto duplicado?"), text, QStringLiteral("Cancelar"),
                       QStringLiteral("Sí, unir productos")))
        return;
    // Only the duplicate is marked as working. If the target is also waiting for review, its own
    // row stays usable.
    setWorking(duplicate.id, true);
    const QString id = duplicate.id;
    _services.db()
        .run([duplicate, target](Repositories& r) {
            // Merging archives the duplicate, so it needs both rights.
            ActingPermission::require(r, editProducts);
            ActingPermission::require(r, QStringLiteral("delete_products"));
            // Only the code conflict gets a new text; other errors go on unchanged to the handler
            // below.
            try {
                r.products().mergeProductIntoExisting(duplicate, target);
            } catch (const ProductCodeConflict&) {
                // The conflict's own text speaks of one code being added; here several may move.
                throw StateError(QStringLiteral("Uno de sus códigos ya pertenece a otro producto activo."));
            }
        })
        .then(this,
              [this, id, target] {
                  setWorking(id, false);
                  SnackBar::show(this, QStringLiteral("Unido exitosamente a ") + quoted(target) + QStringLiteral("."));
              })
        .orElse(this, [this, id](const KorvelError& error) {
            setWorking(id, false);
            SnackBar::showError(this, QStringLiteral("Error al unir productos: ") + error.message());
        });
}

void ProductReviewScreen::confirmAll()
{
    // Stops a second run while one is under way and a question about zero products.
    if (_confirmAll->isBusy() || _listed == 0)
        return;
    // Taken once, so the question and the closing message name the same number even if a new list
    // changes _listed in between.
    const int count = _listed;
    if (!confirmDialog(this, QStringLiteral("¿Confirmar todos los artículos?"),
                       count == 1 ? QStringLiteral("Se confirmará el artículo como producto independiente e "
                                                   "individual en tu catálogo.")
                                  : QStringLiteral("Se confirmarán los ") + QString::number(count)
                               + QStringLiteral(" artículos como productos independientes e individuales en tu "
                                                "catálogo."),
                       QStringLiteral("Cancelar"), QStringLiteral("Sí, confirmar todos")))
        return;
    _confirmAll->setBusy(true, QStringLiteral("Confirmando..."));
    _services.db()
        .run([](Repositories& r) {
            // One check covers the whole batch, ahead of the first change.
            ActingPermission::require(r, editProducts);
            r.products().confirmAllPendingReviews();
        })
        .then(this,
              [this, count] {
                  // Ends the busy state before the message; the failure path does the same, so the
                  // button can be used again.
                  _confirmAll->setBusy(false);
                  SnackBar::show(this,
                                 CountedText::of(count, QStringLiteral("artículo confirmado"),
                                                 QStringLiteral("artículos confirmados"))
                                     + QStringLiteral(" como ")
                                     + CountedText::choose(count, QStringLiteral("independiente."),
                                                           QStringLiteral("independientes.")));
              })
        .orElse(this, [this](const KorvelError& error) {
            _confirmAll->setBusy(false);
            SnackBar::showError(this, QStringLiteral("Error al confirmar todos: ") + error.message());
        });
}

} // namespace korvel
