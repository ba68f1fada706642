/*
 * Lets the user find a product and give it a price for one client, above a list of the prices that
 * client already has. Typed text goes through searchChanged to the search provider, whose answers
 * come back to showResults; a second provider feeds showPrices. A click on a result or on a row's
 * edit button meets in _setPrice, which opens the dialog and passes an accepted amount to save.
 * Neither save nor remove touches the rows: they change when showPrices is called with a new list.
 */
#include "modules/clients/presentation/client_pricing_screen.h"

#include "services/app_services.h"
#include "core/catalog/product_display.h"
#include "korvel_register_shared/money.h"
#include "modules/cash_register/presentation/report_widgets.h"
#include "modules/clients/presentation/client_price_dialog.h"
#include "repositories/catalog_watches.h"
#include "repositories/customer_watches.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

namespace {

// The picker has this fixed height in pixels and its results scroll inside it, so a long answer
// does not push the price list off the page.
constexpr int pickerHeight = 220;

// Builds the text shown in place of rows when a list is empty. The label has no parent until a
// layout takes it.
QLabel* centredMuted(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setProperty("role", QStringLiteral("muted"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    return line;
}

} // namespace

ClientPricingScreen::ClientPricingScreen(AppServices& services, const Client& client, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _client(client)
    , _search(new QLineEdit)
    , _picker(new AsyncView)
    , _heading(new QLabel(QStringLiteral("Productos con precio exclusivo")))
    , _prices(new AsyncView)
{
    QVBoxLayout* body
        = setUpPage(this, QStringLiteral("clientPricingScreen"), QStringLiteral("Precios de ") + client.name);
    _search->setObjectName(QStringLiteral("pricingSearchField"));
    _search->setPlaceholderText(QStringLiteral("Buscar producto para darle precio exclusivo"));
    _search->setClearButtonEnabled(true);
    _search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    body->addWidget(_search);
    _picker->setObjectName(QStringLiteral("productPicker"));
    _picker->setFixedHeight(pickerHeight);
    _picker->hide();
    body->addWidget(_picker);
    _heading->setObjectName(QStringLiteral("pricesHeading"));
    _heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    body->addWidget(_heading);
    _prices->setObjectName(QStringLiteral("clientPricesView"));
    body->addWidget(_prices, 1);
    // Focus given to the page as a whole lands in the search field.
    setFocusProxy(_search);

    // The provider is created before textChanged is connected, since searchChanged uses
    // _searchProvider without a null check. An error replaces the picker's content and leaves the
    // price list as it is.
    _searchProvider = productSearchProvider(
        services.db(), this, [this](const std::vector<Product>& products) { showResults(products); },
        [this](const KorvelError& error) { _picker->showError(error.message()); });
    connect(_search, &QLineEdit::textChanged, this, &ClientPricingScreen::searchChanged);
    // This query is bound to the client's id and does not depend on the search text, so typing
    // never filters the prices below.
    clientProductPricesProvider(
        services.db(), this, client.id,
        [this](const std::vector<ClientProductPriceWithProduct>& prices) { showPrices(prices); },
        [this](const KorvelError& error) { _prices->showError(error.message()); });
}

void ClientPricingScreen::searchChanged(const QString& text)
{
    // Blanks around the text do not count: "  cola " searches for "cola", and three spaces are the
    // same as an empty field.
    const bool searching = !text.trimmed().isEmpty();
    // The picker and the heading swap places, one hidden whenever the other is shown. The price
    // list stays visible in both states.
    _picker->setVisible(searching);
    _heading->setVisible(!searching);
    if (searching) {
        // Loading is shown before the text is handed over. In the reverse order, an answer
        // delivered during setText would be covered by the loading state.
        _picker->showLoading();
        _searchProvider->setText(text.trimmed());
    }
}

void ClientPricingScreen::showResults(const std::vector<Product>& products)
{
    // Answers for a blank text (the search was just emptied) are not shown.
    if (_search->text().trimmed().isEmpty())
        return;
    // Each answer gets a completely new content widget, so no row of an earlier search can remain
    // among the new ones.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (products.empty())
        layout->addWidget(centredMuted(QStringLiteral("Sin coincidencias."), QStringLiteral("noMatchesLabel")), 1);
    for (const Product& product : products) {
        auto* result = new QPushButton;
        result->setObjectName(QStringLiteral("productResult"));
        result->setProperty("card", true);
        // A push button takes its size hint from its own text and icon, both empty here, and not
        // from the layout placed inside it. The minimum height makes room for the two labels.
        result->setStyleSheet(QStringLiteral("QPushButton { min-height: 44px; }"));
        auto* texts = new QVBoxLayout(result);
        texts->setContentsMargins(12, 4, 12, 4);
        texts->setSpacing(0);
        auto* name = new QLabel(ProductDisplayName::displayName(product));
        name->setObjectName(QStringLiteral("productResultName"));
        auto* price = new QLabel(Money::format(product.salePriceCents));
        price->setProperty("role", QStringLiteral("muted"));
        texts->addWidget(name);
        texts->addWidget(price);
        layout->addWidget(result);
        // The product is captured by value because the loop variable refers to the caller's
        // vector, which need not exist any more when the click comes. No price is passed, so the
        // dialog opens with an empty field.
        connect(result, &QPushButton::clicked, this, [this, product] { _setPrice(product); });
    }
    // The stretch takes up the spare height, keeping a short list at the top.
    layout->addStretch();
    _picker->setContent(scrollingPage(content));
    _picker->showContent();
}

void ClientPricingScreen::showPrices(const std::vector<ClientProductPriceWithProduct>& prices)
{
    // The rows are rebuilt: a button of the list that had the focus gives it back to the search field.
    const bool listHadFocus = _prices->content() && _prices->content()->isAncestorOf(QApplication::focusWidget());
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (prices.empty()) {
        layout->addWidget(centredMuted(QStringLiteral("Sin precios exclusivos todavía. Busca un producto arriba para "
                                                      "asignarle uno."),
                                       QStringLiteral("noPricesLabel")),
                          1);
    }
    for (size_t i = 0; i < prices.size(); ++i) {
        // Dividers go between rows only: three prices get two lines and a single price gets none.
        if (i > 0)
            layout->addWidget(divider());
        layout->addWidget(priceRow(prices[i]));
    }
    layout->addStretch();
    _prices->setContent(scrollingPage(content));
    _prices->showContent();
    // The flag had to be read before setContent, because afterwards content() no longer gives the
    // widget that held the focused button.
    if (listHadFocus)
        _search->setFocus(Qt::OtherFocusReason);
}

// Builds one row and wires its buttons. The widget is returned without a parent, and the caller's
// layout takes it over.
QWidget* ClientPricingScreen::priceRow(const ClientProductPriceWithProduct& entry)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("clientPriceRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(ProductDisplayName::displayName(entry.product));
    name->setObjectName(QStringLiteral("pricedProductLabel"));
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto* publicPrice = new QLabel(QStringLiteral("Público: ") + Money::format(entry.product.salePriceCents));
    publicPrice->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(name);
    texts->addWidget(publicPrice);
    layout->addLayout(texts, 1);
    auto* price = new QLabel(Money::format(entry.price.priceCents));
    price->setObjectName(QStringLiteral("clientPriceLabel"));
    price->setStyleSheet(QStringLiteral("font-weight: 700; color: #2E7D32;"));
    layout->addWidget(price);
    auto* editButton = new QPushButton(QStringLiteral("Editar"));
    editButton->setObjectName(QStringLiteral("editPriceButton"));
    editButton->setProperty("flat", true);
    editButton->setToolTip(QStringLiteral("Cambiar el precio"));
    auto* removeButton = new QPushButton(QStringLiteral("Quitar"));
    removeButton->setObjectName(QStringLiteral("removePriceButton"));
    removeButton->setProperty("flat", true);
    removeButton->setToolTip(QStringLiteral("Quitar el precio exclusivo"));
    removeButton->setStyleSheet(QStringLiteral("QPushButton { color: #C62828; }"));
    layout->addWidget(editButton);
    layout->addWidget(removeButton);
    // These copies are for the button handlers, which run long after the entry passed by reference
    // may have gone.
    const Product product = entry.product;
    const qint64 cents = entry.price.priceCents;
    const QString priceId = entry.price.id;
    // The current price goes along, so editing starts from it: 1250 cents opens the dialog with
    // "12.50".
    connect(editButton, &QPushButton::clicked, this, [this, product, cents] { _setPrice(product, cents); });
    connect(removeButton, &QPushButton::clicked, this, [this, priceId] { remove(priceId); });
    return row;
}

// Both ways to set a price come through here. The dialog opens without blocking, so the method
// returns at once and the result arrives through the accepted signal.
void ClientPricingScreen::_setPrice(const Product& product, std::optional<qint64> existingCents)
{
    auto* dialog = new ClientPriceDialog(_client, product, existingCents, this);
    // Deletion on close is deferred to the event loop, so the dialog can still be read inside the
    // accepted handler.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, product] {
        // An empty field gives no value and -1 fails the check, so both close the dialog without a
        // write. 0 passes and is saved as a price.
        const std::optional<qint64> cents = dialog->priceCents();
        if (cents && *cents >= 0)
            save(product, *cents);
    });
    dialog->open();
    // The dialog's focus proxy forwards this to its price field, ready for typing.
    dialog->setFocus();
}

// Writes the price, then resets the search for the next product.
void ClientPricingScreen::save(const Product& product, qint64 priceCents)
{
    // The job gets its own copies of the ids and the amount, so it does not reach back into the
    // page or the caller's product while it runs.
    const QString clientId = _client.id;
    const QString productId = product.id;
    _services.db()
        .run([clientId, productId, priceCents](Repositories& r) {
            r.clientPricing().setPrice(clientId, productId, priceCents);
        })
        .then(this,
              [this] {
                  // Clearing the field fires textChanged, and searchChanged then hides the picker
                  // and brings the heading back. After a failed write this step is skipped, so the
                  // search text and its results stay for another try.
                  _search->clear();
                  _search->setFocus();
              })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

// The price is identified by its own id, so neither client nor product is needed. It is removed at
// the click, without a question first.
void ClientPricingScreen::remove(const QString& priceId)
{
    _services.db()
        .run([priceId](Repositories& r) { r.clientPricing().removePrice(priceId); })
        .then(this, [] {})
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

} // namespace korvel
