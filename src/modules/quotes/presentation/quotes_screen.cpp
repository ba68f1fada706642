/*
 * Keeps the list of quotes on screen and carries out what their menus ask for. quotesProvider
 * delivers the quotes to showQuotes, which rebuilds the page, builds the first rows and leaves the
 * rest to a timer that calls addTiles. A row reports its menu choice to onAction, which hands it
 * to one method per action; those that touch stored data run a job through services.db(), with the
 * result coming back in then and a failure in orElse. List and editor are two pages of one stack,
 * switched by showList and showEditor.
 */
#include "modules/quotes/presentation/quotes_screen.h"

#include "modules/cash_register/presentation/report_widgets.h"
#include "modules/layaways/presentation/layaway_from_quote_dialog.h"
#include "modules/quotes/application/quote_draft.h"
#include "modules/quotes/presentation/print_quote.h"
#include "modules/quotes/presentation/quote_editor.h"
#include "modules/quotes/presentation/quote_name_dialog.h"
#include "repositories/quote_watches.h"
#include "services/active_ticket_state.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/current_user_state.h"
#include "services/pricing_settings_controllers.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/floating_action_button.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/titled_message_box.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace korvel {

QuotesScreen::QuotesScreen(AppServices& services, std::function<void()> openSales, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _openSales(std::move(openSales))
    , _pages(new QStackedWidget)
    , _editor(new QuoteEditor(services))
{
    setObjectName(QStringLiteral("quotesScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_pages);
    // buildList sets _listPage, _view and _newButton, so it has to run before showList and before
    // quotes or errors arrive.
    _pages->addWidget(buildList());
    _pages->addWidget(_editor);
    connect(_editor, &QuoteEditor::discarded, this, &QuotesScreen::showList);
    connect(_editor, &QuoteEditor::saved, this, &QuotesScreen::onSaved);
    showList();

    _moreTiles.setSingleShot(true);
    // With an interval of 0 the timer fires once the event loop has dealt with the waiting events,
    // so clicks and painting get their turn between batches. It is single shot: addTiles starts it
    // again while rows are missing.
    _moreTiles.setInterval(0);
    connect(&_moreTiles, &QTimer::timeout, this, [this] { addTiles(TilesPerTurn); });
    quotesProvider(
        services.db(), this, [this](const std::vector<Quote>& quotes) { showQuotes(quotes); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

QWidget* QuotesScreen::buildList()
{
    _listPage = new QWidget;
    QVBoxLayout* body = setUpPage(_listPage, QStringLiteral("quotesListPage"), QStringLiteral("Cotizaciones"));
    body->setContentsMargins(0, 0, 0, 0);
    _view = new AsyncView;
    body->addWidget(_view, 1);
    _newButton = new FloatingActionButton(QStringLiteral("+  Nueva cotización"), _listPage);
    _newButton->setObjectName(QStringLiteral("newQuoteButton"));
    connect(_newButton, &QPushButton::clicked, this, &QuotesScreen::_startNewQuote);
    // Focus given to the list page lands on this button; showList makes the page the proxy of the
    // whole screen, so the two chain.
    _listPage->setFocusProxy(_newButton);
    return _listPage;
}

// Replaces the whole page on each delivery, reusing no row. The focused row is looked up first,
// while _tiles still points at the rows on screen, and the focus is given back at the end, once
// the new rows exist.
void QuotesScreen::showQuotes(const std::vector<Quote>& quotes)
{
    // The waiting batch belonged to the former list; addTiles below starts the timer again if the
    // new list needs it.
    _moreTiles.stop();
    // A row that had the focus hands it to the row now at its place, so the keyboard stays in the list.
    int focusedRow = -1;
    for (size_t i = 0; i < _tiles.size(); ++i) {
        if (_tiles[i]->isAncestorOf(QApplication::focusWidget()))
            focusedRow = int(i);
    }
    // The page is in place before its rows: a row added to it is styled once, not again with each parent
    // the page passes through.
    auto* content = new QWidget;
    _tileLayout = new QVBoxLayout(content);
    // The bottom margin lets the last row scroll clear of the floating button.
    _tileLayout->setContentsMargins(24, 8, 24, FloatingActionButton::ClearanceHeight);
    _tileLayout->setSpacing(0);
    if (quotes.empty()) {
        auto* empty = new QLabel(QStringLiteral(
            "Sin cotizaciones. Crea una con el botón de abajo: arma la lista de productos con sus precios y, cuando "
            "el cliente acepte, la conviertes en venta con un toque."));
        empty->setObjectName(QStringLiteral("emptyQuotesLabel"));
        empty->setProperty("role", QStringLiteral("muted"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        _tileLayout->addWidget(empty, 1);
    }
    // addTiles inserts at count() - 1, so this stretch must be in the layout before the first row
    // and stay its last item.
    _tileLayout->addStretch();
    _view->setContent(scrollingPage(content));
    _view->showContent();
    _listed = quotes;
    // addTiles takes the size of _tiles as the index of the next quote to build, so the list has
    // to be empty before a new one starts.
    _tiles.clear();
    // The focused row must be among those built at once. With row 20 focused, max(12, 21) builds
    // 21 rows; with none focused, -1 + 1 gives 0 and the usual 12 are built.
    addTiles(std::max(FirstTiles, size_t(focusedRow + 1)));
    // If row 4 had the focus and only four quotes are left, min(4, 3) picks row 3, now the last.
    // The button found is the row's menu button, its only push button. With no quotes left, the
    // button for a new quote takes the focus.
    if (focusedRow >= 0 && !_tiles.empty())
        _tiles[std::min(size_t(focusedRow), _tiles.size() - 1)]->findChild<QPushButton*>()->setFocus(
            Qt::OtherFocusReason);
    else if (focusedRow >= 0)
        _newButton->setFocus(Qt::OtherFocusReason);
}

void QuotesScreen::addTiles(size_t count)
{
    // Read once per batch: rows already built keep the menu they were given until the list is
    // built again.
    const bool layawaysOn = _services.businessProfile().moduleActive(ModuleKey::layaways);
    // With 25 quotes the first call ends at 12, the next at 22 and the last at min(25, 32) = 25,
    // after which the timer is not started again.
    const size_t end = std::min(_listed.size(), _tiles.size() + count);
    // Each row goes above the closing stretch.
    while (_tiles.size() < end) {
        // A line goes before each row but the first, so n rows have n - 1 lines between them and
        // none after the last.
        if (!_tiles.empty()) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setProperty("role", QStringLiteral("divider"));
            _tileLayout->insertWidget(_tileLayout->count() - 1, divider);
        }
        auto* tile = new QuoteTile(_listed[_tiles.size()], layawaysOn);
        connect(tile, &QuoteTile::actionChosen, this, &QuotesScreen::onAction);
        _tileLayout->insertWidget(_tileLayout->count() - 1, tile);
        _tiles.push_back(tile);
    }
    if (_tiles.size() < _listed.size())
        _moreTiles.start();
}

void QuotesScreen::showList()
{
    _pages->setCurrentWidget(_listPage);
    _newButton->show();
    // The proxy has to follow the visible page, or focus given to the screen would go to a hidden
    // one.
    setFocusProxy(_listPage);
}

void QuotesScreen::showEditor()
{
    _pages->setCurrentWidget(_editor);
    setFocusProxy(_editor);
    _editor->searchField()->setFocus(Qt::OtherFocusReason);
}

// Menu actions

void QuotesScreen::onAction(QuoteAction action, const Quote& quote)
{
    // There is no default, so a compiler that warns about unhandled enumerators points here when
    // QuoteAction grows.
    switch (action) {
    case QuoteAction::edit:
        return _startEditingQuote(quote);
    case QuoteAction::rename:
        return _editQuoteCustomerName(quote);
    case QuoteAction::convertToSale:
        return _convert(quote);
    case QuoteAction::convertToLayaway:
        return showLayawayFromQuoteDialog(this, _services, quote);
    case QuoteAction::cancel:
        return _cancel(quote);
    case QuoteAction::print:
        return printQuote(this, _services, quote);
    case QuoteAction::remove:
        return _deleteQuote(quote);
    }
}

void QuotesScreen::showFailure(const KorvelError& error)
{
    SnackBar::showError(this, error.message());
}

void QuotesScreen::_startNewQuote()
{
    // open() does not wait for an answer: the name comes through the chosen signal, and until then
    // no draft is started and the list stays in place. The dialog deletes itself on closing.
    auto* dialog = new QuoteNameDialog(QString(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QuoteNameDialog::chosen, this, [this](const QString& name) {
        _editor->startNew(name);
        showEditor();
    });
    dialog->open();
    dialog->setFocus();
}

void QuotesScreen::_startEditingQuote(const Quote& quote)
{
    // The job and its handlers hold copies, because quote is only a reference to the caller's
    // object.
    const QString id = quote.id;
    // The check and the reading of the lines share one job, and the editor opens only in then, so
    // a refusal leaves the list as it was and shows its message.
    _services.db()
        .run([id](Repositories& r) {
            // Refused before the editor opens: lines changed there could never be saved.
            r.quotes().requireEditable(id);
            return QuoteDraft::storedLines(r, id);
        })
        .then(this,
              [this, quote](const std::vector<QuoteLine>& lines) {
                  _editor->startEditing(quote, lines);
                  showEditor();
              })
        .orElse(this, [this](const KorvelError& error) { showFailure(error); });
}

void QuotesScreen::_editQuoteCustomerName(const Quote& quote)
{
    // A renaming writes the quote again: refused before the name is typed, as the editor is.
    const QString id = quote.id;
    _services.db()
        .run([id](Repositories& r) {
            // The job is run for this check alone; the true it returns carries no meaning and is
            // ignored in then.
            r.quotes().requireEditable(id);
            return true;
        })
        .then(this, [this, quote](bool) { promptCustomerName(quote); })
        .orElse(this, [this](const KorvelError& error) { showFailure(error); });
}

void QuotesScreen::promptCustomerName(const Quote& quote)
{
    // A quote without a name opens the dialog with an empty field.
    auto* dialog = new QuoteNameDialog(quote.notes.value_or(QString()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QuoteNameDialog::chosen, this, [this, quote](const QString& name) { rename(quote, name); });
    dialog->open();
    dialog->setFocus();
}

void QuotesScreen::rename(const Quote& quote, const QString& name)
{
    // An ordinary update: the lines are written again as stored, with today's names and rounding.
    const AutoRoundingConfig rounding = _services.autoRoundingConfigController().state();
    const QString deviceId = _services.deviceId();
    const QString userId = _services.currentUser().currentUserId();
    // A cleared field removes the name: it is passed on as no notes at all, not as an empty
    // string.
    const std::optional<QString> notes = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    _services.db()
        .run([=](Repositories& r) {
            // The lines are read inside the job, so the ones written back are those stored at that
            // moment, not those from when the menu was opened.
            return r.quotes().updateQuote(rounding, quote.clientId, deviceId, QuoteDraft::storedLines(r, quote.id),
                                          notes, quote.id, userId);
        })
        .then(this,
              [this](const Quote& renamed) {
                  SnackBar::show(
                      this, QStringLiteral("Nombre de cotización ") + renamed.folio + QStringLiteral(" actualizado."));
              })
        .orElse(this, [this](const KorvelError& error) { showFailure(error); });
}

void QuotesScreen::_convert(const Quote& quote)
{
    const QString deviceId = _services.deviceId();
    const QString userId = _services.currentUser().currentUserId();
    _services.db()
        .run([quote, deviceId, userId](Repositories& r) { return r.quotes().convertToTicket(quote, deviceId, userId); })
        .then(this,
              [this](const Ticket& ticket) {
                  // The ticket is made the active one before _openSales runs, so that "Ventas" is
                  // brought up with it already set. _openSales may be empty; the ticket is then
                  // active all the same and the user stays here.
                  _services.activeTicket().setTicketId(ticket.id);
                  SnackBar::show(this, QStringLiteral("Cotización lista para cobrar en Ventas."));
                  if (_openSales)
                      _openSales();
              })
        .orElse(this, [this](const KorvelError& error) { showFailure(error); });
}

void QuotesScreen::_cancel(const Quote& quote)
{
    // Success shows no message and changes no row here: the list is rebuilt only when
    // quotesProvider delivers again.
    _services.db()
        .run([quote](Repositories& r) {
            r.quotes().cancel(quote);
            return true;
        })
        .then(this, [](bool) {})
        .orElse(this, [this](const KorvelError& error) { showFailure(error); });
}

void QuotesScreen::_deleteQuote(const Quote& quote)
{
    QMessageBox* box
        = titledMessageBox(this, QStringLiteral("deleteQuoteDialog"), QStringLiteral("Eliminar cotización"),
                           QStringLiteral("¿Eliminar por completo la cotización ") + quote.folio
                               + QStringLiteral("? Esto no se puede deshacer."));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton* confirm = box->addButton(QStringLiteral("Eliminar"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmDeleteQuoteButton"));
    // Enter and Escape both fall on "Cancelar", so deleting takes a deliberate move to the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // finished comes however the box was closed, hence the check of the clicked button. The quote
    // is captured by copy because open() returns before the user answers.
    connect(box, &QMessageBox::finished, this, [this, box, confirm, quote] {
        if (box->clickedButton() == confirm)
            remove(quote);
    });
    box->open();
}

// Reached only from the confirmation in _deleteQuote; it asks nothing itself.
void QuotesScreen::remove(const Quote& quote)
{
    const QString deviceId = _services.deviceId();
    const QString userId = _services.currentUser().currentUserId();
    _services.db()
        .run([quote, deviceId, userId](Repositories& r) {
            r.quotes().remove(quote, deviceId, userId);
            return true;
        })
        .then(this, [](bool) {})
        .orElse(this, [this](const KorvelError& error) { showFailure(error); });
}

// The editor

void QuotesScreen::onSaved(const Quote& quote, bool wasNew, bool andPrint)
{
    // The list comes back before the message and any printing, so both appear over it and not over
    // the editor.
    showList();
    SnackBar::show(this,
                   QStringLiteral("Cotización ") + quote.folio
                       + (wasNew ? QStringLiteral(" guardada.") : QStringLiteral(" actualizada correctamente.")));
    if (andPrint)
        printQuote(this, _services, quote);
}

} // namespace korvel
