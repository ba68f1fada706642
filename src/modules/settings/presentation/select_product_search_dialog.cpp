/*
 * Feeds what is typed to a product search provider, shows the answer as rows and closes with the
 * row that was picked. Text goes from onTextChanged to the provider, and its answer comes back
 * through showResults, which fills _results and the list together. The two share row numbers, so
 * choose can turn a row into a product. The search field keeps the keyboard throughout, and an
 * event filter offers its key presses to the list first. The chosen product is empty unless choose
 * has accepted the dialog.
 */
#include "modules/settings/presentation/select_product_search_dialog.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/money.h"
#include "repositories/catalog_watches.h"
#include "services/app_services.h"
#include "shared/widgets/search_list_keys.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Counts the products left after the filter in showResults, so skipped ones take up no place.
constexpr size_t MaxResults = 5;

} // namespace

SelectProductSearchDialog::SelectProductSearchDialog(AppServices& services, const QString& reviewedProductId,
                                                     QWidget* parent)
    : QDialog(parent)
    , _reviewedProductId(reviewedProductId)
    , _search(new QLineEdit)
    , _noResults(new QLabel(QStringLiteral("No se encontraron productos con esa búsqueda.")))
    , _list(new QListWidget)
{
    setObjectName(QStringLiteral("selectProductSearchDialog"));
    setWindowTitle(QStringLiteral("Buscar producto para unir"));
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Buscar producto para unir"));
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);
    _search->setObjectName(QStringLiteral("mergeSearchLineEdit"));
    _search->setPlaceholderText(QStringLiteral("Escribe nombre o código..."));
    _search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    layout->addWidget(_search);
    _noResults->setObjectName(QStringLiteral("mergeSearchEmpty"));
    _noResults->setProperty("role", QStringLiteral("muted"));
    // No search has run yet, so there is nothing to report as not found.
    _noResults->hide();
    layout->addWidget(_noResults);
    _list->setObjectName(QStringLiteral("mergeSearchList"));
    _list->setMaximumHeight(250);
    // Typing has to go on in the search field while the selection moves in the list, so neither
    // the list nor its row buttons take the focus.
    _list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(_list);
    auto* buttons = new QDialogButtonBox;
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    // Buttons in a dialog are auto-default unless told otherwise, and Enter in the search field
    // could then press "Cancelar".
    cancel->setAutoDefault(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Only the answer for the newest text is shown: an older search finishing last is dropped.
    _provider = productSearchProvider(
        services.db(), this, [this](const std::vector<Product>& products) { showResults(products); },
        [](const KorvelError&) {});
    connect(_search, &QLineEdit::textChanged, this, &SelectProductSearchDialog::onTextChanged);
    _search->installEventFilter(this);
    _search->setFocus();
}

// Blank text empties the list at once instead of waiting for an answer, and it leaves the empty
// list showing rather than the "not found" text. Text made only of spaces counts as blank.
void SelectProductSearchDialog::onTextChanged(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        _results.clear();
        _list->clear();
        _noResults->hide();
        _list->show();
    }
    _provider->setText(trimmed);
}

void SelectProductSearchDialog::showResults(const std::vector<Product>& products)
{
    // An answer can arrive after the field was cleared; without this check it would refill the
    // list that onTextChanged has just emptied.
    if (_search->text().trimmed().isEmpty())
        return;
    _results.clear();
    for (const Product& product : products) {
        // Filtering comes before counting: if the reviewed product and an archived one lead an
        // answer of eight, both are skipped and the next five are kept.
        if (product.id == _reviewedProductId || product.archived)
            continue;
        _results.push_back(product);
        if (_results.size() == MaxResults)
            break;
    }
    _list->clear();
    for (size_t row = 0; row < _results.size(); ++row) {
        const Product& product = _results[row];
        auto* item = new QListWidgetItem;
        // A row widget does not give its item a height, so the item has to state one.
        item->setSizeHint(QSize(0, 48));
        _list->addItem(item);
        auto* rowWidget = new QWidget;
        auto* rowLayout = new QHBoxLayout(rowWidget);
        rowLayout->setContentsMargins(6, 2, 6, 2);
        // The label shows rich text, so name and code are escaped; a "<" in a name would otherwise
        // be read as markup.
        auto* text = new QLabel(QStringLiteral("<b>") + ProductDisplayName::displayName(product).toHtmlEscaped()
                                + QStringLiteral("</b><br>Código: ") + product.internalCode.toHtmlEscaped()
                                + QStringLiteral(" · Precio: ") + Money::format(product.salePriceCents));
        rowLayout->addWidget(text, 1);
        auto* select = new QPushButton(QStringLiteral("Seleccionar"));
        select->setAutoDefault(false);
        select->setFocusPolicy(Qt::NoFocus);
        rowLayout->addWidget(select);
        _list->setItemWidget(item, rowWidget);
        connect(select, &QPushButton::clicked, this, [this, row] { choose(int(row)); });
    }
    _noResults->setVisible(_results.empty());
    _list->setVisible(!_results.empty());
    // The refilled list has no current row, so the first one is set as the starting point for the
    // keys.
    if (!_results.empty())
        _list->setCurrentRow(0);
}

void SelectProductSearchDialog::choose(int row)
{
    // Row -1, which a list without a current row reports, and rows past the results are ignored.
    if (row < 0 || row >= int(_results.size()))
        return;
    // Stored before accept(), so the product is in place when the caller learns that the dialog
    // has closed.
    _chosen = _results[size_t(row)];
    accept();
}

// Sees the field's key presses before the field does. Returning true keeps a key the list has used
// from also reaching the text; other events take the normal path.
bool SelectProductSearchDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _search && event->type() == QEvent::KeyPress
        && handleSearchListKey(*static_cast<QKeyEvent*>(event), *_list, [this](int row) { choose(row); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace korvel
