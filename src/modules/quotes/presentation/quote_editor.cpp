/*
 * Runs the page where a quote is put together. The lines live in _draft, and the rows on screen
 * are thrown away and rebuilt from it by refreshLines() after a change, so row indexes stay in
 * step. A product found by the search goes through a quantity dialog to appendLine(), and changes
 * that may be refused pass through changeDraft(), which shows the reason. save() hands copies to a
 * database job and blocks a second save with _saving; success empties the page and emits saved(),
 * failure keeps the draft. startNew() or startEditing() prepares the page before use.
 */
#include "modules/quotes/presentation/quote_editor.h"

#include "core/catalog/product_display.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/bulk_unit.h"
#include "korvel_register_shared/money.h"
#include "modules/quotes/presentation/piece_quantity_dialog.h"
#include "modules/quotes/presentation/quote_line_dialog.h"
#include "modules/quotes/presentation/quote_search_results.h"
#include "modules/sales/presentation/bulk_quantity_dialog.h"
#include "repositories/customer_watches.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/current_user_state.h"
#include "services/pricing_settings_controllers.h"
#include "shared/widgets/app_bar.h"
#include "shared/widgets/button_icon.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/sticky_search_focus.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace korvel {

namespace {

const QString NoClientText = QStringLiteral("Sin cliente");

QPushButton* footerButton(const QString& text, const QString& objectName)
{
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    button->setMinimumHeight(40);
    return button;
}

// The text is a bare symbol, so the full action is given as tooltip and accessible name, which
// tells screen readers which line the button belongs to.
QPushButton* lineButton(const QString& text, const QString& objectName, const QString& accessibleName)
{
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setProperty("flat", true);
    button->setAutoDefault(false);
    button->setToolTip(accessibleName);
    button->setAccessibleName(accessibleName);
    button->setStyleSheet(QStringLiteral("QPushButton { min-width: 36px; min-height: 32px; }"));
    return button;
}

/** What the save button says: a creation, or the changes of the quote with this folio. */
QString saveText(const std::optional<Quote>& editing)
{
    return editing ? QStringLiteral("Guardar cambios (") + editing->folio + u')' : QStringLiteral("Guardar cotización");
}

} // namespace

QuoteEditor::QuoteEditor(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
{
    setObjectName(QStringLiteral("quoteEditor"));
    setProperty("korvelPage", true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    const AppBar appBar = newAppBar(QMargins(12, 8, 24, 8));
    QHBoxLayout* bar = appBar.row;
    auto* back = new QPushButton(QStringLiteral("←"));
    back->setObjectName(QStringLiteral("quoteBackButton"));
    back->setProperty("flat", true);
    back->setToolTip(QStringLiteral("Volver a la lista sin guardar"));
    back->setAccessibleName(QStringLiteral("Volver a la lista sin guardar"));
    // Not reachable with Tab: leaving drops the draft, so it takes a deliberate click.
    back->setFocusPolicy(Qt::NoFocus);
    back->setStyleSheet(QStringLiteral("QPushButton { font-size: 20px; min-width: 40px; }"));
    _title = new QLabel;
    _title->setObjectName(QStringLiteral("appBarTitle"));
    bar->addWidget(back);
    bar->addWidget(_title, 1);
    outer->addWidget(appBar.widget);
    connect(back, &QPushButton::clicked, this, [this] {
        // The page is emptied before the signal, so listeners find no draft left behind.
        reset();
        Q_EMIT discarded();
    });

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 12, 24, 12);
    body->setSpacing(8);
    outer->addLayout(body, 1);
    body->addWidget(buildTierRow());
    _banner = new QLabel;
    _banner->setObjectName(QStringLiteral("quoteCustomerBanner"));
    _banner->setProperty("role", QStringLiteral("banner"));
    body->addWidget(_banner);
    body->addWidget(buildClientRow());

    _search = new QLineEdit;
    _search->setObjectName(QStringLiteral("quoteSearchLineEdit"));
    _search->setPlaceholderText(QStringLiteral("Buscar producto por nombre o código"));
    _search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    _search->setMinimumHeight(40);
    _search->installEventFilter(this);
    connect(_search, &QLineEdit::textChanged, this, &QuoteEditor::onSearchEdited);
    body->addWidget(_search);
    _results = new QuoteSearchResults;
    _results->hide();
    connect(_results, &QuoteSearchResults::chosen, this, &QuoteEditor::addProduct);
    connect(_results, &QuoteSearchResults::enterPressed, this, [this](const std::optional<Product>& highlighted) {
        if (highlighted)
            addProduct(*highlighted);
        else
            addTopMatch();
    });
    body->addWidget(_results);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setProperty("role", QStringLiteral("divider"));
    body->addWidget(divider);
    _linesBox = new QWidget;
    _linesLayout = new QVBoxLayout(_linesBox);
    _linesLayout->setContentsMargins(0, 0, 0, 0);
    _linesLayout->setSpacing(0);
    QScrollArea* scroll = scrollingPage(_linesBox);
    scroll->setFocusPolicy(Qt::NoFocus);
    body->addWidget(scroll, 1);
    outer->addWidget(buildFooter());

    // The condition is false while another visible control of the page, such as the client box,
    // has the focus.
    new StickySearchFocus(this, _search, [this] { return !focusOnOwnControl(); });
    connect(&services.businessProfile(), &BusinessProfileState::changed, this, &QuoteEditor::refreshModules);
    connect(&services.autoRoundingConfigController(), &SettingsController::changed, this, &QuoteEditor::refreshLines);
    // The client list is optional here: a failure to load it is ignored and the client row stays
    // as it was.
    clientsProvider(
        services.db(), this, [this](const std::vector<Client>& clients) { showClients(clients); },
        [](const KorvelError&) {});
    setFocusProxy(_search);
    reset();
    refreshModules();
}

QWidget* QuoteEditor::buildTierRow()
{
    _tierRow = new QWidget;
    _tierRow->setObjectName(QStringLiteral("quoteTierRow"));
    auto* layout = new QVBoxLayout(_tierRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("Tarifa de precio aplicable al pedido:"));
    layout->addWidget(label);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    _tiers = new QButtonGroup(this);
    // The order must follow SpecialPriceTier: the position becomes the button id, which is cast
    // back to a tier on a click, and refreshLines() finds the button by the tier's number. Id 1 is
    // special1.
    const std::pair<QString, QString> names[] = {
        {QStringLiteral("Precio Normal"), QStringLiteral("tierNormalButton")},
        {QStringLiteral("Precio Especial 1"), QStringLiteral("tierSpecial1Button")},
        {QStringLiteral("Precio Especial 2"), QStringLiteral("tierSpecial2Button")},
    };
    for (int id = 0; id < 3; ++id) {
        auto* segment = new QPushButton(names[id].first);
        segment->setObjectName(names[id].second);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setProperty("segment", true);
        _tiers->addButton(segment, id);
        segments->addWidget(segment, 1);
    }
    layout->addLayout(segments);
    // idClicked comes from user clicks alone, so the setChecked() calls elsewhere do not price the
    // lines again.
    connect(_tiers, &QButtonGroup::idClicked, this, [this](int id) { changeTier(SpecialPriceTier(id)); });
    return _tierRow;
}

QWidget* QuoteEditor::buildClientRow()
{
    _clientRow = new QWidget;
    auto* layout = new QVBoxLayout(_clientRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* label = new QLabel(QStringLiteral("Cliente (opcional; obligatorio para apartado)"));
    _client = new QComboBox;
    _client->setObjectName(QStringLiteral("quoteClientCombo"));
    label->setBuddy(_client);
    layout->addWidget(label);
    layout->addWidget(_client);
    // The first entry stands for no client, so the box never looks empty and a chosen client can be undone.
    connect(_client, &QComboBox::activated, this, [this](int index) {
        // activated reports the user's choice, not changes made by code. Entry i stands for
        // _clients[i - 1], so picking entry 3 stores the id of _clients[2].
        if (index == 0)
            _clientId.reset();
        else if (index > 0 && size_t(index) <= _clients.size())
            _clientId = _clients[size_t(index - 1)].id;
    });
    _clientRow->hide();
    return _clientRow;
}

QWidget* QuoteEditor::buildFooter()
{
    const AppBar bar = newAppBar(QMargins(24, 10, 24, 10));
    QWidget* footer = bar.widget;
    footer->setObjectName(QStringLiteral("quoteFooter"));
    QHBoxLayout* layout = bar.row;
    _total = new QLabel;
    _total->setObjectName(QStringLiteral("quoteTotalLabel"));
    _total->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 800;"));
    layout->addWidget(_total, 1);
    _saveAndPrint = footerButton(QStringLiteral("Guardar e imprimir"), QStringLiteral("saveAndPrintQuoteButton"));
    _saveAndPrint->setProperty("outlined", true);
    // Created without text; refreshTitle() sets it, because it depends on whether a stored quote
    // is being edited.
    _save = footerButton(QString(), QStringLiteral("saveQuoteButton"));
    layout->addWidget(_saveAndPrint);
    layout->addWidget(_save);
    connect(_saveAndPrint, &QPushButton::clicked, this, [this] { save(true); });
    connect(_save, &QPushButton::clicked, this, [this] { save(false); });
    return footer;
}

// Starting and resetting

void QuoteEditor::startNew(const QString& customerName)
{
    _draft.clear();
    _clientId.reset();
    _customerName = customerName;
    _editing.reset();
    _search->clear();
    selectClientInCombo();
    refreshTitle();
    refreshLines();
    focusSearch();
}

// Loads a stored quote with the lines the caller prepared, at the prices they carry. Keeping the
// quote in _editing is what makes save() update it instead of creating one, and its notes serve as
// the customer name, which save() writes back to notes.
void QuoteEditor::startEditing(const Quote& quote, std::vector<QuoteLine> lines)
{
    _draft.setLines(std::move(lines));
    _editing = quote;
    _clientId = quote.clientId;
    _customerName = quote.notes.value_or(QString());
    _search->clear();
    selectClientInCombo();
    refreshTitle();
    refreshLines();
    focusSearch();
}

// Returns the page to an empty new quote, without moving the focus as startNew() does. _editing
// must be cleared with the lines, or the next save would overwrite the quote edited before.
void QuoteEditor::reset()
{
    _draft.clear();
    _clientId.reset();
    _customerName.clear();
    _editing.reset();
    _search->clear();
    selectClientInCombo();
    refreshTitle();
    refreshLines();
}

void QuoteEditor::refreshTitle()
{
    _title->setText(_editing ? QStringLiteral("Editando ") + _editing->folio : QStringLiteral("Nueva cotización"));
    // A name of spaces counts as none: the banner hides, and save() stores no notes.
    const QString name = _customerName.trimmed();
    _banner->setText(QStringLiteral("Cliente / Pedido: ") + name);
    _banner->setVisible(!name.isEmpty());
    _save->setText(saveText(_editing));
    setButtonIcon(_save, style()->standardIcon(_editing ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogSaveButton));
}

void QuoteEditor::refreshModules()
{
    // Hides the tier choice without changing the draft's tier; appendLine() checks the module
    // itself and uses the sale price while it is off.
    _tierRow->setVisible(_services.businessProfile().moduleActive(ModuleKey::specialPrices));
}

// Refills the box whenever a client list arrives. Clearing it loses the selection, which
// selectClientInCombo() restores from _clientId, the value that save() uses.
void QuoteEditor::showClients(const std::vector<Client>& clients)
{
    _clients = clients;
    _client->clear();
    _client->addItem(NoClientText);
    for (const Client& client : _clients)
        _client->addItem(client.name);
    _clientRow->setVisible(!_clients.empty());
    selectClientInCombo();
}

void QuoteEditor::selectClientInCombo()
{
    // A client that is no longer listed shows no selection, yet stays with the quote.
    int index = _clientId ? -1 : 0;
    // Positions are shifted by one for the "Sin cliente" entry: the client at i = 1 is entry 2.
    for (size_t i = 0; i < _clients.size(); ++i) {
        if (_clientId && _clients[i].id == *_clientId)
            index = int(i) + 1;
    }
    // An index of -1 leaves the box blank. Setting it from code does not emit activated, so
    // _clientId is untouched.
    _client->setCurrentIndex(index);
}

// Lines and total

void QuoteEditor::refreshLines()
{
    // Later, not now: the button that asked for this may still be inside its click.
    while (QLayoutItem* item = _linesLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once, since the row remains a child of _linesBox until the event loop
            // deletes it, and orderTabs() skips hidden rows.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Worked out for the whole draft, because the total's rounding is spread over the lines:
    // changing one line can alter the amounts shown on others.
    const QuoteDraftAmounts amounts = _draft.amounts(_services.autoRoundingConfigController().state());
    const std::vector<QuoteLine>& lines = _draft.lines();
    if (lines.empty()) {
        auto* hint = new QLabel(QStringLiteral("Agrega productos con el buscador de arriba."));
        hint->setObjectName(QStringLiteral("emptyQuoteLinesLabel"));
        hint->setProperty("role", QStringLiteral("muted"));
        hint->setAlignment(Qt::AlignCenter);
        _linesLayout->addWidget(hint, 1);
    }
    for (size_t i = 0; i < lines.size(); ++i)
        _linesLayout->addWidget(lineRow(i, lines[i], amounts.lineAmounts[i], amounts.unitPrices[i]));
    _linesLayout->addStretch();
    _total->setText(QStringLiteral("Total: ") + Money::format(amounts.totalCents));
    // Both buttons are off for an empty draft and while a save runs; save() tests the same two
    // conditions again.
    _save->setEnabled(!lines.empty() && !_saving);
    _saveAndPrint->setEnabled(!lines.empty() && !_saving);
    _tiers->button(int(_draft.tier()))->setChecked(true);
    orderTabs();
}

void QuoteEditor::orderTabs()
{
    // From the search field through the tiers, the client, each line's buttons and the footer.
    QList<QWidget*> chain {_search};
    for (QAbstractButton* tier : _tiers->buttons())
        chain << tier;
    chain << _client;
    // The search also finds buttons of old rows that refreshLines() hid and that await deletion;
    // the visibility test leaves them out.
    for (QPushButton* button : _linesBox->findChildren<QPushButton*>()) {
        if (button->isVisibleTo(_linesBox))
            chain << button;
    }
    chain << _saveAndPrint << _save;
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// Builds the row of one line. The index is fixed into its handlers and property, which holds good
// because refreshLines() rebuilds the rows after a draft change; a change that skipped it would
// leave buttons acting on the wrong line.
QWidget* QuoteEditor::lineRow(size_t index, const QuoteLine& line, qint64 amountCents, qint64 unitPriceCents)
{
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("quoteLineRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 6, 4, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    const QString name = ProductDisplayName::displayName(line.product);
    auto* nameLabel = new QLabel(name);
    nameLabel->setObjectName(QStringLiteral("quoteLineName"));
    nameLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    // The unit price is the displayed one from amounts(), which can differ from the line's own
    // price once rounding is spread.
    auto* detail
        = new QLabel(QuoteDraft::quantityText(line.quantity) + QStringLiteral(" × ") + Money::format(unitPriceCents));
    detail->setObjectName(QStringLiteral("quoteLineDetail"));
    detail->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(nameLabel);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    auto* amount = new QLabel(Money::format(amountCents));
    amount->setObjectName(QStringLiteral("quoteLineAmount"));
    amount->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(amount);
    QPushButton* edit
        = lineButton(QStringLiteral("✎"), QStringLiteral("editQuoteLineButton"), QStringLiteral("Editar ") + name);
    QPushButton* remove
        = lineButton(QStringLiteral("✕"), QStringLiteral("deleteQuoteLineButton"), QStringLiteral("Quitar ") + name);
    layout->addWidget(edit);
    layout->addWidget(remove);
    connect(edit, &QPushButton::clicked, this, [this, index] { editLine(index); });
    connect(remove, &QPushButton::clicked, this, [this, index] { removeLine(index); });
    row->installEventFilter(this);
    row->setProperty("lineIndex", qulonglong(index));
    return row;
}

// Opens the dialog for one line without blocking; the results come back later through its signals.
// The dialog is given a copy of the line, so a rebuild of the rows meanwhile does not affect it.
void QuoteEditor::editLine(size_t index)
{
    if (index >= _draft.lines().size())
        return;
    const QuoteLine line = _draft.lines()[index];
    auto* dialog = new QuoteLineDialog(line, ProductDisplayName::displayName(line.product), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Applied only while the draft still has a line at that place.
    connect(dialog, &QuoteLineDialog::saved, this,
            [this, index](const QuoteLine& changed) { changeDraft([&] { return _draft.replace(index, changed); }); });
    connect(dialog, &QuoteLineDialog::removed, this, [this, index] {
        if (_draft.remove(index))
            refreshLines();
    });
    // finished fires on a cancel as well as on a save, so the search field gets the focus back in
    // both cases.
    connect(dialog, &QDialog::finished, this, &QuoteEditor::focusSearch);
    dialog->open();
    dialog->setFocus();
}

void QuoteEditor::removeLine(size_t index)
{
    if (_draft.remove(index))
        refreshLines();
    focusSearch();
}

void QuoteEditor::changeTier(SpecialPriceTier tier)
{
    // A click checks the new button before the draft agrees. If the tier is refused or unchanged,
    // the button of the draft's real tier is checked again; on success refreshLines() has done it.
    if (!changeDraft([&] { return _draft.changeTier(tier); }))
        _tiers->button(int(_draft.tier()))->setChecked(true);
}

// Runs a change of the draft and answers whether it was made. On a refusal the message is shown
// and the rows are left alone, which relies on QuoteDraft throwing before it alters its lines.
// Callers can use the answer to undo or skip their follow-up.
bool QuoteEditor::changeDraft(const std::function<bool()>& change)
{
    try {
        if (!change())
            return false;
    } catch (const KorvelError& error) {
        // An amount too large to keep: the draft stays as it was.
        SnackBar::showError(this, error.message());
        return false;
    }
    refreshLines();
    return true;
}

// Adding products

void QuoteEditor::onSearchEdited(const QString& text)
{
    const QString trimmed = text.trimmed();
    _results->setVisible(!trimmed.isEmpty());
    if (trimmed.isEmpty()) {
        delete _productSearch;
        _productSearch = nullptr;
        return;
    }
    if (!_productSearch) {
        _productSearch = productSearchProvider(
            _services.db(), this, [this](const std::vector<Product>& products) { _results->showProducts(products); },
            [this](const KorvelError& error) { _results->showError(error.message()); });
    }
    _results->showLoading();
    _productSearch->setText(trimmed);
}

// Adds a product for Enter when nothing in the list is highlighted. The lookup runs as a database
// job, so the quantity dialog opens when its answer arrives; without a match nothing happens.
void QuoteEditor::addTopMatch()
{
    const QString text = _search->text().trimmed();
    if (text.isEmpty())
        return;
    // The product with that code (active or not: an inactive one is refused with a message), else the best
    // active match of the name search.
    _services.db()
        .run([text](Repositories& r) -> std::optional<Product> {
            if (std::optional<Product> byCode = r.products().findByCode(text))
                return byCode;
            for (const Product& product : r.products().search(text, std::nullopt)) {
                if (product.active)
                    return product;
            }
            return std::nullopt;
        })
        .then(this,
              [this, text](const std::optional<Product>& product) {
                  // The text may have changed while the lookup ran: an answer for "12" is dropped
                  // if the field now reads "123".
                  if (product && _search->text().trimmed() == text)
                      addProduct(*product);
              })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

// Refuses an inactive product, then asks for the quantity in the dialog that fits the unit. The
// line is added by appendLine() when that dialog submits; closing it without submitting adds
// nothing.
void QuoteEditor::addProduct(const Product& product)
{
    if (!product.active) {
        SnackBar::showError(this, QStringLiteral("El producto está inactivo."));
        focusSearch();
        return;
    }
    const QString name = ProductDisplayName::displayName(product);
    QDialog* dialog = nullptr;
    if (isBulkUnit(product.unit)) {
        auto* bulk = BulkQuantityDialog::forProduct(name, product.unit, product.salePriceCents, this);
        connect(bulk, &BulkQuantityDialog::submitted, this, [this, bulk, product](double quantity) {
            // This dialog is closed here by the receiver, whereas PieceQuantityDialog accepts
            // itself after emitting.
            bulk->accept();
            appendLine(product, quantity);
        });
        dialog = bulk;
    } else {
        auto* pieces = new PieceQuantityDialog(name, this);
        connect(pieces, &PieceQuantityDialog::submitted, this,
                [this, product](double quantity) { appendLine(product, quantity); });
        dialog = pieces;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, &QuoteEditor::focusSearch);
    dialog->open();
    dialog->setFocus();
}

void QuoteEditor::appendLine(const Product& product, double quantity)
{
    // Zero, negative, infinite and NaN quantities are dropped here without a message, whichever
    // dialog sent them.
    if (!std::isfinite(quantity) || !(quantity > 0))
        return;
    const bool specialPricesOn = _services.businessProfile().moduleActive(ModuleKey::specialPrices);
    if (!changeDraft([&] {
            _draft.add(product, quantity, specialPricesOn);
            return true;
        }))
        return;
    // Reached only after a successful add; after a refusal the typed text stays for another try.
    _search->clear();
}

// Saving

void QuoteEditor::save(bool andPrint)
{
    if (_draft.isEmpty() || _saving)
        return;
    // From here on, plain copies are taken for the database job, which then needs neither the
    // widgets nor the draft and stores what was on the page when the button was pressed.
    const QString name = _customerName.trimmed();
    const std::optional<QString> notes = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    const AutoRoundingConfig rounding = _services.autoRoundingConfigController().state();
    const std::optional<QString> clientId = _clientId;
    const std::vector<QuoteLine> lines = _draft.lines();
    const std::optional<QString> editedId = _editing ? std::optional<QString>(_editing->id) : std::nullopt;
    const QString deviceId = _services.deviceId();
    const QString userId = _services.currentUser().currentUserId();
    // Set before refreshLines(), which reads it to disable both save buttons.
    _saving = true;
    refreshLines();
    _services.db()
        .run([=](Repositories& r) {
            if (editedId)
                return r.quotes().updateQuote(rounding, clientId, deviceId, lines, notes, *editedId, userId);
            return r.quotes().create(rounding, clientId, deviceId, lines, notes, userId);
        })
        .then(this,
              [this, andPrint, wasNew = !editedId](const Quote& quote) {
                  _saving = false;
                  // The tier goes back first, because reset() keeps it and its refreshLines()
                  // checks the button of the current tier.
                  _draft.resetTier();
                  reset();
                  // Emitted last, with the page already empty, so a receiver may start another
                  // quote at once.
                  Q_EMIT saved(quote, wasNew, andPrint);
              })
        .orElse(this, [this](const KorvelError& error) {
            // The draft stays as it was, to try again.
            _saving = false;
            refreshLines();
            SnackBar::showError(this, error.message());
            focusSearch();
        });
}

// Focus and keys

void QuoteEditor::focusSearch()
{
    // A dialog or a save can finish after the page was left; a hidden page must not take the
    // focus.
    if (isVisible())
        _search->setFocus(Qt::OtherFocusReason);
}

// True while a visible control of this page other than the search field holds the focus; the
// visibility test excludes rows just hidden for deletion.
bool QuoteEditor::focusOnOwnControl() const
{
    const QWidget* focused = QApplication::focusWidget();
    return focused && focused != _search && isAncestorOf(focused) && focused->isVisible();
}

// Watches two kinds of objects: the search field and the line rows. Returning true stops the event
// there, so a key the result list used does not also edit the text.
bool QuoteEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _search && event->type() == QEvent::KeyPress && _results->handleKey(*static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == u"quoteLineRow") {
        editLine(size_t(watched->property("lineIndex").toULongLong()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvel
