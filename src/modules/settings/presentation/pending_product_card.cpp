/*
 * Builds the card for one product and runs its search for look-alikes. The constructor lays out
 * the fixed parts, then fills the header and starts the first search. requestMatches puts a
 * waiting line in the match column and hands the search to the database service; showMatches then
 * replaces that line with one row per result or a single notice. The card changes no stored data
 * itself: its buttons call the Actions passed in, and the owner reports progress back through
 * setWorking. Rows come and go with each search, so _working and _matchButtons keep old and new
 * buttons in the same state.
 */
#include "modules/settings/presentation/pending_product_card.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/money.h"
#include "modules/settings/presentation/product_review_screen.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

constexpr double MatchThreshold = 0.5;
constexpr int MatchLimit = 3;

// The button has no parent yet; the layout it is added to gives it one. The object name lets it be
// found from outside the card.
QPushButton* cardButton(const QString& text, const QString& name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    return button;
}

// Empties the layout but keeps it for new rows. takeAt(0) returns null once nothing is left, which
// ends the loop. Deleting an item's widget takes its children along, so a whole match row goes
// with its frame; an item that holds a nested layout directly would not have its widgets deleted
// here.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* child = layout->takeAt(0)) {
        delete child->widget();
        delete child;
    }
}

} // namespace

PendingProductCard::PendingProductCard(AppServices& services, const Product& product, Actions actions,
                                       QWidget* parent)
    : QFrame(parent)
    , _services(services)
    , _product(product)
    , _actions(std::move(actions))
    , _name(new QLabel)
    , _details(new QLabel)
    , _busy(new QLabel(QStringLiteral("Procesando...")))
    , _matches(new QWidget)
{
    setObjectName(QStringLiteral("pendingProductCard"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("⚠"));
    icon->setStyleSheet(QStringLiteral("color: #FF8A00; background: rgba(255, 138, 0, 0.15); font-size: 16pt; "
                                       "padding: 4px 8px; border-radius: 6px;"));
    header->addWidget(icon);
    auto* texts = new QVBoxLayout;
    _name->setObjectName(QStringLiteral("pendingProductName"));
    _name->setStyleSheet(QStringLiteral("font-weight: 700;"));
    texts->addWidget(_name);
    _details->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(_details);
    header->addLayout(texts, 1);
    _busy->setObjectName(QStringLiteral("pendingProductBusy"));
    _busy->hide();
    header->addWidget(_busy);
    layout->addLayout(header);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    // The matches get a widget and column of their own, so clearing them leaves the header,
    // divider and buttons alone.
    _matchColumn = new QVBoxLayout(_matches);
    _matchColumn->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_matches);

    auto* buttons = new QHBoxLayout;
    QPushButton* confirm = cardButton(QStringLiteral("✓ Confirmar como nuevo"), QStringLiteral("confirmAsNewButton"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: #39E75F; color: #0b2e13; padding: 4px 12px; }"
                                          "QPushButton:disabled { background: #b7e8c2; }"));
    QPushButton* other = cardButton(QStringLiteral("Unir a otro..."), QStringLiteral("mergeIntoOtherButton"));
    QPushButton* edit = cardButton(QStringLiteral("Editar"), QStringLiteral("editPendingButton"));
    // Kept as a list so that setWorking can switch all three together.
    _buttons = {confirm, other, edit};
    for (QPushButton* button : _buttons)
        buttons->addWidget(button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The handlers read _product at the moment of the click, so after setProduct the same buttons
    // act on the new product without being connected again.
    connect(confirm, &QPushButton::clicked, this, [this] { _actions.confirm(_product); });
    connect(other, &QPushButton::clicked, this, [this] { _actions.searchAndMerge(_product); });
    connect(edit, &QPushButton::clicked, this, [this] { _actions.edit(_product); });

    // These come last because they write into the labels and the match column created above.
    refreshHeader();
    requestMatches();
}

void PendingProductCard::refreshHeader()
{
    _name->setText(ProductDisplayName::displayName(_product));
    // The creation time is turned into local time before the day is taken: 02:00 UTC on 5 March
    // shows as 04/03 on a machine at UTC-6.
    _details->setText(QStringLiteral("Código: ") + _product.internalCode + QStringLiteral("    Precio: ")
                      + Money::format(_product.salePriceCents) + QStringLiteral("    Creado: ")
                      + _product.createdAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")));
}

void PendingProductCard::setProduct(const Product& product)
{
    // Compared before _product is overwritten, or the two would always be equal. A change of price
    // alone refreshes the header and leaves the match rows standing.
    const bool otherMatches = product.id != _product.id || product.name != _product.name;
    _product = product;
    refreshHeader();
    if (otherMatches)
        requestMatches();
}

void PendingProductCard::setWorking(bool working)
{
    // Remembered as well as applied, because match rows may be built later, when a search answers
    // during the operation.
    _working = working;
    _busy->setVisible(working);
    for (QPushButton* button : _buttons)
        button->setEnabled(!working);
    for (QPushButton* button : _matchButtons)
        button->setEnabled(!working);
}

void PendingProductCard::requestMatches()
{
    clearLayout(_matchColumn);
    // clearLayout has just deleted these buttons, so their pointers must go too before setWorking
    // walks the list again.
    _matchButtons.clear();
    _matchColumn->addWidget(new QLabel(QStringLiteral("Buscando posibles duplicados...")));
    // A newer request replaces the older one: its answer is dropped with its receiver.
    delete _request;
    // The card is the parent, so destroying the card also removes the receiver and a late answer
    // never reaches a dead card. On the first call _request is still null, which delete accepts.
    _request = new QObject(this);
    // The task works on copies of the name parts and the id. It does not capture the card, so a
    // later setProduct cannot change the input of a search under way.
    const ProductSimilarityParts parts {.name = _product.name,
                                        .brand = _product.brand,
                                        .variant = _product.variant,
                                        .presentationValue = _product.presentationValue,
                                        .presentationUnit = _product.presentationUnit};
    const QString id = _product.id;
    _services.db()
        .run([parts, id](Repositories& r) {
            return r.products().findSimilarProducts(parts, id, MatchLimit, MatchThreshold);
        })
        .then(_request, [this](const std::vector<ProductSimilarityMatch>& matches) { showMatches(matches); })
        .orElse(_request, [this](const KorvelError&) { showMatches({}); });
}

void PendingProductCard::showMatches(const std::vector<ProductSimilarityMatch>& matches)
{
    // Removes the waiting line, which is a plain widget in the same column.
    clearLayout(_matchColumn);
    _matchButtons.clear();
    if (matches.empty()) {
        auto* none = new QLabel(QStringLiteral(
            "ℹ Sin coincidencias cercanas en el catálogo. Probablemente es un producto independiente."));
        none->setObjectName(QStringLiteral("noMatchesBox"));
        none->setWordWrap(true);
        none->setStyleSheet(QStringLiteral("background: rgba(22, 139, 255, 0.10); padding: 8px; border-radius: 6px;"));
        _matchColumn->addWidget(none);
        return;
    }
    auto* heading = new QLabel(QStringLiteral("Coincidencias detectadas (Posibles duplicados):"));
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    _matchColumn->addWidget(heading);
    for (const ProductSimilarityMatch& match : matches) {
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("similarProductRow"));
        row->setFrameShape(QFrame::StyledPanel);
        auto* rowLayout = new QHBoxLayout(row);
        auto* texts = new QVBoxLayout;
        auto* nameLine = new QHBoxLayout;
        auto* name = new QLabel(ProductDisplayName::displayName(match.product));
        name->setStyleSheet(QStringLiteral("font-weight: 700;"));
        nameLine->addWidget(name);
        const QString colour = ProductReviewScreen::badgeColour(match.score);
        // Splits the hex colour into numbers for a pale background of the same hue: #168BFF
        // becomes rgba(22, 139, 255, 0.18) behind text in the full colour.
        const QColor tint(colour);
        auto* badge = new QLabel(ProductReviewScreen::badgeText(match.score));
        badge->setObjectName(QStringLiteral("similarityBadge"));
        badge->setProperty("colour", colour);
        badge->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2, %3, %4, 0.18); padding: 1px 6px; "
                                            "border-radius: 6px; font-weight: 600;")
                                 .arg(colour)
                                 .arg(tint.red())
                                 .arg(tint.green())
                                 .arg(tint.blue()));
        nameLine->addWidget(badge);
        nameLine->addStretch(1);
        texts->addLayout(nameLine);
        texts->addWidget(new QLabel(QStringLiteral("Código: ") + match.product.internalCode
                                    + QStringLiteral(" · Precio: ") + Money::format(match.product.salePriceCents)));
        rowLayout->addLayout(texts, 1);
        QPushButton* join = cardButton(QStringLiteral("Unir a este"), QStringLiteral("mergeIntoThisButton"));
        // The search may answer while a confirmation or merge runs; without this the new row would
        // offer a usable button in the middle of it.
        join->setEnabled(!_working);
        rowLayout->addWidget(join);
        _matchButtons.push_back(join);
        // Copied because the handler outlives the matches vector, which is only borrowed for this
        // call. The target stays fixed for the row, while _product is read at the click.
        const Product target = match.product;
        connect(join, &QPushButton::clicked, this, [this, target] { _actions.merge(_product, target); });
        _matchColumn->addWidget(row);
    }
}

} // namespace korvel
