/*
 * Keeps one selected product and an optional range of days, and shows that product's history for
 * them. Typed text drives a name search whose answers fill the match list; Enter tries the text as
 * a product code first and falls back to those answers, and both ways end in select. A new
 * selection or range reaches the history body through refreshBody, which goes back to the hint
 * when nothing is selected. Typing a text other than the selected product's display name drops the
 * selection.
 */
#include "modules/management/presentation/product_kardex_screen.h"

#include "core/catalog/product_display.h"
#include "modules/management/application/kardex_texts.h"
#include "modules/management/presentation/product_history_body.h"
#include "repositories/catalog_watches.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"
#include "shared/widgets/button_icon.h"
#include "shared/widgets/date_range_dialog.h"
#include "shared/widgets/focus_request.h"
#include "shared/widgets/list_pages.h"
#include "shared/widgets/shortcut_registry.h"
#include "shared/widgets/sticky_search_focus.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Caps the matches that showMatches keeps and lists: of 7 products found the first 4 stay, of 2
// both do.
constexpr int MatchesShown = 4;

} // namespace

ProductKardexScreen::ProductKardexScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _search(new QLineEdit)
    , _matches(new ListPages(QStringLiteral("kardexMatchesMessage"), QStringLiteral("kardexMatches"), 4 * 46))
    , _rangeChip(new QPushButton)
    , _clearRange(new QToolButton)
    , _content(new QStackedWidget)
    , _body(new ProductHistoryBody(services))
{
    setObjectName(QStringLiteral("productKardexScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    _search->setObjectName(QStringLiteral("kardexSearch"));
    _search->setPlaceholderText(QStringLiteral("Escanea o escribe producto"));
    _search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    _search->setClearButtonEnabled(true);
    layout->addWidget(_search);
    _matches->setVisible(false);
    layout->addWidget(_matches);

    auto* rangeRow = new QHBoxLayout;
    _rangeChip->setObjectName(QStringLiteral("kardexRangeChip"));
    setButtonIcon(_rangeChip, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    // Clicking the chip or the clear button must not take keyboard focus away from the search
    // field.
    _rangeChip->setFocusPolicy(Qt::NoFocus);
    _rangeChip->setToolTip(QStringLiteral("Elegir fechas (Ctrl+D)"));
    _clearRange->setObjectName(QStringLiteral("kardexClearRange"));
    _clearRange->setText(QStringLiteral("✕"));
    _clearRange->setToolTip(QStringLiteral("Quitar filtro de fecha"));
    _clearRange->setFocusPolicy(Qt::NoFocus);
    rangeRow->addWidget(_rangeChip);
    rangeRow->addWidget(_clearRange);
    rangeRow->addStretch(1);
    layout->addLayout(rangeRow);

    auto* hint = new QLabel(QStringLiteral("Selecciona un producto para ver su historial."));
    hint->setObjectName(QStringLiteral("kardexHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setProperty("role", QStringLiteral("muted"));
    _content->addWidget(hint);
    _content->addWidget(_body);
    layout->addWidget(_content, 1);
    setFocusProxy(_search);
    // Gives the chip its first label and hides the clear button; with nothing selected yet, the
    // body is left alone.
    setRange(std::nullopt);

    connect(_search, &QLineEdit::textChanged, this, &ProductKardexScreen::onTextChanged);
    connect(_search, &QLineEdit::returnPressed, this, &ProductKardexScreen::submit);
    connect(_rangeChip, &QPushButton::clicked, this, &ProductKardexScreen::pickRange);
    connect(_clearRange, &QToolButton::clicked, this, [this] { setRange(std::nullopt); });
    connect(_matches->list(), &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A row number is also an index into _results, because showMatches fills both in the same
        // order.
        const int row = _matches->list()->row(item);
        if (row >= 0 && row < int(_results.size()))
            select(_results[size_t(row)]);
    });
    _searchProvider = productSearchProvider(
        services.db(), this, [this](const std::vector<Product>& products) { showMatches(products); },
        [this](const KorvelError& error) {
            // A failed search drops the waiting Enter, so that a later answer to the same text
            // does not select a product by surprise.
            _pendingSubmit.reset();
            _matches->message()->setText(QStringLiteral("Error: ") + error.message());
            _matches->setCurrentWidget(_matches->message());
        });

    // The frame holds Escape for closing a pushed page: the page scope goes first and passes the key on
    // when there is no selection to drop.
    ShortcutRegistry& keys = services.shortcuts();
    keys.bind(Qt::Key_Escape, ShortcutScope::Page, this, QStringLiteral("Kardex: quitar la selección"),
              [this] { return dropSelection(); });
    keys.bind(QKeyCombination(Qt::ControlModifier, Qt::Key_D), ShortcutScope::Page, this,
              QStringLiteral("Kardex: elegir fechas"), [this] {
                  pickRange();
                  return true;
              });
    keys.bind(QKeyCombination(Qt::ControlModifier, Qt::Key_Tab), ShortcutScope::Page, this,
              QStringLiteral("Kardex: siguiente vista"), [this] {
                  if (!_selected)
                      return false;
                  _body->nextTab();
                  return true;
              });
    keys.bind(QKeyCombination(Qt::ControlModifier, Qt::Key_F), ShortcutScope::Page, this,
              QStringLiteral("Kardex: filtrar movimientos"), [this] {
                  if (!_selected)
                      return false;
                  // The filter belongs to the first tab, which has to be in front before its popup
                  // opens.
                  _body->tabs()->setCurrentIndex(0);
                  _body->filter()->showPopup();
                  return true;
              });
    connect(&services.focusRequests().kardexSearchFocusRequest, &FocusRequest::requested, this,
            &ProductKardexScreen::focusSearchSoon);
    new StickySearchFocus(this, _search, [this] { return isVisible(); });
    focusSearchSoon();
}

void ProductKardexScreen::focusSearchSoon()
{
    // The zero timer waits until control is back in the event loop, so the focus is set after the
    // current event is handled. Visibility is tested at that moment, not when the request was
    // made, and a hidden page takes no focus.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            _search->setFocus(Qt::OtherFocusReason);
    });
}

void ProductKardexScreen::onTextChanged(const QString& text)
{
    // Also runs when select writes the name into the field. That text equals the display name, so
    // the selection stays and no search starts for it.
    if (_selected && text != ProductDisplayName::displayName(*_selected)) {
        _selected.reset();
        refreshBody();
    }
    const QString query = text.trimmed();
    _matches->setVisible(!query.isEmpty() && !_selected);
    if (query.isEmpty() || _selected)
        return;
    if (query != _searchProvider->text()) {
        // Until the new answer arrives, _results still belongs to the previous text. Clearing
        // _resultsText tells submit not to pick from it. The query is trimmed, so a space typed
        // after "cola" changes nothing and starts no new search.
        _resultsText.reset();
        _matches->setCurrentIndex(0);
        _searchProvider->setText(query);
    } else {
        showMatches(_results);
    }
}

void ProductKardexScreen::showMatches(const std::vector<Product>& products)
{
    _results.assign(products.begin(), products.begin() + std::min<size_t>(products.size(), MatchesShown));
    // Records which text these results answer; submit and the waiting Enter below both compare
    // against it.
    _resultsText = _searchProvider->text();
    QListWidget* list = _matches->list();
    list->clear();
    for (const Product& product : _results)
        list->addItem(ProductDisplayName::displayName(product) + QLatin1Char('\n') + product.internalCode);
    if (_results.empty()) {
        _matches->message()->setText(QString());
        _matches->setCurrentWidget(_matches->message());
    } else {
        _matches->setCurrentWidget(list);
    }
    // Completes an Enter pressed before this answer came. It counts only for the text it was
    // pressed on; with no matches it is used up and nothing is selected.
    if (_pendingSubmit && *_pendingSubmit == *_resultsText) {
        _pendingSubmit.reset();
        if (!_results.empty())
            select(_results.front());
    }
}

void ProductKardexScreen::submit()
{
    const QString text = _search->text().trimmed();
    if (text.isEmpty())
        return;
    // The text is captured as it stood at Enter, so the code lookup and the comparisons after it
    // work on the same value even if typing goes on meanwhile.
    _services.db()
        .run([text](Repositories& r) { return r.products().findByCode(text); })
        .then(this, [this, text](const std::optional<Product>& product) {
            if (product) {
                select(*product);
                return;
            }
            // An empty _resultsText never equals a text, so this branch is taken only when the
            // name search has already answered exactly this one. No matches then means Enter does
            // nothing.
            if (_resultsText == text) {
                if (!_results.empty())
                    select(_results.front());
                return;
            }
            // The name search has not answered this text yet: Enter completes when it does.
            _pendingSubmit = text;
            // A search already under way for this text is not started again; its answer reaches
            // showMatches, which finds the waiting Enter.
            if (_searchProvider->text() != text)
                _searchProvider->setText(text);
        });
}

void ProductKardexScreen::select(const Product& product)
{
    _pendingSubmit.reset();
    // Must be set before the field's text changes: setText calls onTextChanged at once, which
    // would otherwise take the name for a new query and search for it. Clearing the waiting Enter
    // first keeps a late search answer from replacing this product.
    _selected = product;
    _matches->setVisible(false);
    const QString name = ProductDisplayName::displayName(product);
    if (_search->text() != name)
        _search->setText(name);
    refreshBody();
}

bool ProductKardexScreen::dropSelection()
{
    if (!_selected)
        return false;
    _selected.reset();
    refreshBody();
    // The field's text has not changed, so no signal fires; calling the handler directly brings
    // the matches for that text back.
    onTextChanged(_search->text());
    _search->setFocus(Qt::ShortcutFocusReason);
    return true;
}

void ProductKardexScreen::setRange(std::optional<std::pair<QDate, QDate>> range)
{
    _range = range;
    _rangeChip->setText(range ? range->first.toString(KardexTexts::dayFormat) + QStringLiteral(" - ")
                                + range->second.toString(KardexTexts::dayFormat)
                              : QStringLiteral("Todas las fechas"));
    _clearRange->setVisible(bool(range));
    // Without a selection the range is only stored, and refreshBody applies it once a product is
    // selected.
    if (_selected)
        refreshBody();
}

void ProductKardexScreen::pickRange()
{
    const QDate today = QDate::currentDate();
    // The span starts on 1 January five years back: on any day of 2025 it runs from 1 January 2020
    // to that day.
    auto* dialog = new DateRangeDialog(QDate(today.year() - 5, 1, 1), today, _range, this);
    // open returns at once, so the dialog lives on the heap and deletes itself when closed; the
    // chosen days arrive later through rangeChosen.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &DateRangeDialog::rangeChosen, this,
            [this](QDate first, QDate last) { setRange(std::pair(first, last)); });
    // Emitted on accepting and on cancelling alike, so typing can go on in the search field either
    // way.
    connect(dialog, &QDialog::finished, this, &ProductKardexScreen::focusSearchSoon);
    dialog->open();
}

void ProductKardexScreen::refreshBody()
{
    if (!_selected) {
        _body->restart();
        _content->setCurrentIndex(0);
        return;
    }
    // Whole calendar days: a day with a clock change is not 24 hours long.
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
    if (_range) {
        from = _range->first.startOfDay();
        // The end is exclusive, hence the added day: a range from 5 March to 5 March becomes the
        // start of 5 March up to the start of 6 March and covers that whole day.
        to = _range->second.addDays(1).startOfDay();
    }
    _body->show(*_selected, from, to);
    _content->setCurrentWidget(_body);
}

} // namespace korvel
