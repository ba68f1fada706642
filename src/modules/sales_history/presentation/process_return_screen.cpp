/*
 * Takes back goods of one sale for as long as the device has an open shift. A watch on the
 * database delivers snapshots of the shift, the sale's items and its earlier returns; show()
 * builds the form on the first one and afterwards only refreshes it. What can still be returned is
 * worked out from the latest snapshot each time, both for display and in confirm(). A confirmed
 * return is processed through the database service, and finished() reports it and leaves the
 * screen.
 */
#include "modules/sales_history/presentation/process_return_screen.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/money.h"
#include "korvel_register_shared/quantity_text.h"
#include "repositories/cash_register_repository.h"
#include "repositories/returns_repository.h"
#include "repositories/sales_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/stock_not_restored_text.h"
#include "shared/widgets/titled_message_box.h"

#include <QDoubleValidator>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel {

namespace {

/** Why @p text is no quantity to take back: the reader's refusal, or one below zero; empty otherwise. */
QString returnedRefusal(const QString& text)
{
    // The reader's own refusal comes first, so the sign is checked only on text it accepts. A
    // value of -1 is refused here, while 0 passes and is later left out by typedQuantity().
    if (QString refusal = QuantityText::refusal(text); !refusal.isEmpty())
        return refusal;
    const std::optional<double> quantity = QuantityText::read(text);
    return quantity && *quantity < 0 ? QStringLiteral("La cantidad a devolver no puede ser negativa.") : QString();
}

/** A typed quantity: "," read as ".", nothing for empty, unreadable or non-positive text. */
std::optional<double> typedQuantity(const QLineEdit* input)
{
    if (!input)
        return std::nullopt;
    const std::optional<double> value = QuantityText::read(input->text());
    // Zero gives nothing, just like an empty field: the line simply takes no part in the return.
    return value && *value > 0 ? value : std::nullopt;
}

} // namespace

ProcessReturnScreen::ProcessReturnScreen(AppServices& services, const Sale& sale,
                                         std::optional<QString> preselectedItemId, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _sale(sale)
    , _preselectedItemId(std::move(preselectedItemId))
    , _view(new AsyncView)
{
    setObjectName(QStringLiteral("processReturnScreen"));
    setProperty("korvelPage", true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Devolución · Folio ") + sale.folio);
    title->setObjectName(QStringLiteral("returnTitleLabel"));
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);
    layout->addWidget(_view, 1);

    QSet<QString> tables = CashRegisterRepository::registerTables();
    tables.unite(SalesRepository::watchedTables());
    tables.unite(ReturnsRepository::watchedTables());
    // Copied into locals so that the reading function captures two strings and doesn't reach into
    // the screen or the sale.
    const QString saleId = sale.id;
    const QString deviceId = services.deviceId();
    // Shift, items and returns are read together, so the form works with one snapshot and not
    // three separate answers. A change in the united tables, such as a return stored or a shift
    // opened, leads to a new one.
    services.db().watch<Snapshot>(
        tables, this,
        [saleId, deviceId](Repositories& r) {
            return Snapshot {r.cashRegisters().openRegister(deviceId), r.sales().watchItems(saleId),
                             r.returns().watchForSale(saleId)};
        },
        [this](const Snapshot& snapshot) { show(snapshot); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

ProcessReturnScreen::~ProcessReturnScreen() = default;

void ProcessReturnScreen::show(const Snapshot& snapshot)
{
    // Stored before anything else, because buildForm(), refreshRows() and applyPreselection() read
    // the member and not the parameter.
    _snapshot = snapshot;
    // Built once and then kept: rebuilding the form for each snapshot would wipe the quantities
    // and the reason the cashier is typing.
    if (!_pages) {
        _pages = new QStackedWidget;
        _noShift = new QLabel(QStringLiteral("Debes tener la caja abierta para procesar una devolución (el reembolso "
                                             "se descuenta del efectivo esperado en el turno actual)."));
        _noShift->setObjectName(QStringLiteral("returnNoShiftLabel"));
        _noShift->setProperty("role", QStringLiteral("muted"));
        _noShift->setAlignment(Qt::AlignCenter);
        _noShift->setWordWrap(true);
        _pages->addWidget(_noShift);
        _form = buildForm();
        _pages->addWidget(_form);
        _view->setContent(_pages);
    }
    // Only the visible page changes, so text typed in the form is still there when a shift closes
    // and another one opens.
    _pages->setCurrentWidget(snapshot.openShift ? _form : static_cast<QWidget*>(_noShift));
    _view->showContent();
    refreshRows();
    applyPreselection();
}

QWidget* ProcessReturnScreen::buildForm()
{
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    bool first = true;
    // The rows come from the items of the first snapshot; later snapshots change their texts and
    // enabled state but add no rows.
    for (const SaleItem& item : _snapshot.items) {
        if (!first) {
            auto* line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: rgba(0,0,0,40);"));
            rowsLayout->addWidget(line);
        }
        first = false;
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        auto* name = new QLabel(item.productNameSnapshot);
        name->setStyleSheet(QStringLiteral("font-weight: 700;"));
        texts->addWidget(name);
        LineRow lineRow;
        lineRow.detail = new QLabel;
        lineRow.detail->setObjectName(QStringLiteral("returnDetailLabel_") + item.id);
        lineRow.detail->setProperty("role", QStringLiteral("muted"));
        texts->addWidget(lineRow.detail);
        row->addLayout(texts, 1);
        row->addWidget(new QLabel(QStringLiteral("Devolver")));
        lineRow.input = new QLineEdit;
        lineRow.input->setObjectName(QStringLiteral("returnQuantityLineEdit_") + item.id);
        lineRow.input->setFixedWidth(100);
        lineRow.input->setAlignment(Qt::AlignRight);
        lineRow.input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        row->addWidget(lineRow.input);
        rowsLayout->addLayout(row);
        // The label watches the field and shows what returnedRefusal() says about its text;
        // confirm() asks the same label before going on.
        lineRow.error = FieldErrorLabel::watching(lineRow.input, &returnedRefusal);
        rowsLayout->addWidget(lineRow.error);
        // Keyed by item id, so later snapshots find a line's widgets whatever the order of their
        // items.
        _rows.insert(item.id, lineRow);
    }
    rowsLayout->addStretch();
    QScrollArea* scroll = scrollingPage(rows);
    layout->addWidget(scroll, 1);

    layout->addWidget(new QLabel(QStringLiteral("Motivo de la devolución (obligatorio)")));
    _reason = new QLineEdit;
    _reason->setObjectName(QStringLiteral("returnReasonLineEdit"));
    _reason->setPlaceholderText(QStringLiteral("Ej. producto dañado, cliente se arrepintió"));
    layout->addWidget(_reason);
    _confirm = new BusyButton(QStringLiteral("Confirmar devolución"));
    _confirm->setObjectName(QStringLiteral("confirmReturnButton"));
    connect(_confirm, &QPushButton::clicked, this, &ProcessReturnScreen::confirm);
    layout->addWidget(_confirm);
    return form;
}

double ProcessReturnScreen::alreadyReturned(const QString& itemId) const
{
    // One item can be returned in several goes, so its rows are added up: returns of 1 and 0.5
    // give 1.5. Without any the sum is 0.
    double returned = 0;
    for (const SaleReturn& row : _snapshot.returns) {
        if (row.saleItemId == itemId)
            returned += row.quantityReturned;
    }
    return returned;
}

void ProcessReturnScreen::refreshRows()
{
    for (const SaleItem& item : _snapshot.items) {
        const LineRow row = _rows.value(item.id);
        // An item without a row gets a default entry from value(), with no field to update.
        if (!row.input)
            continue;
        const double returned = alreadyReturned(item.id);
        // With 3 sold and 1 returned, 2 are available and the field stays enabled; once all 3 are
        // back, 0 are left and it is disabled. The "Ya devuelto" part appears only after a first
        // return.
        const double available = item.quantity - returned;
        QString detail = QStringLiteral("Vendido ") + formatQuantityValue(item.quantity) + QStringLiteral(" · ");
        if (returned > 0)
            detail += QStringLiteral("Ya devuelto ") + formatQuantityValue(returned) + QStringLiteral(" · ");
        detail += QStringLiteral("Disponible ") + formatQuantityValue(available);
        row.detail->setText(detail);
        row.input->setEnabled(available > 0);
    }
}

void ProcessReturnScreen::applyPreselection()
{
    // Applied once at most, so a later snapshot can't overwrite what the cashier has typed since.
    // Without an open shift the form is hidden, so the preselection waits for a snapshot that has
    // one.
    if (_preselectionApplied || !_preselectedItemId || !_snapshot.openShift)
        return;
    for (const SaleItem& item : _snapshot.items) {
        if (item.id != *_preselectedItemId)
            continue;
        const double available = item.quantity - alreadyReturned(item.id);
        if (available <= 0)
            return; // a later change may still free something
        _preselectionApplied = true;
        QLineEdit* input = _rows.value(item.id).input;
        input->setText(formatQuantityValue(available));
        // Runs when control is back in the event loop, after show() has finished with the pages.
        // The field is the timer's context object, so nothing happens if it is gone by then.
        // Selecting the text lets the first typed digit replace the proposed quantity.
        QTimer::singleShot(0, input, [input] {
            input->setFocus();
            input->selectAll();
        });
        return;
    }
}

// Refusals replace what is on screen, so the cashier sees at once what is wrong now.
void ProcessReturnScreen::confirm()
{
    // The open shift is required here because its id goes into the request below; the busy check
    // stops a second click from storing the return twice.
    if (!_snapshot.openShift || _confirm->isBusy())
        return;
    // A refused quantity is said under its line; the return waits until it is mended or cleared.
    for (const SaleItem& item : _snapshot.items) {
        const LineRow row = _rows.value(item.id);
        // Stops at the first refused line and puts the focus there, so the cashier mends one field
        // at a time.
        if (row.input && row.input->isEnabled() && row.error->focusIfRefused())
            return;
    }
    const QString reason = _reason->text().trimmed();
    if (reason.isEmpty()) {
        SnackBar::showError(this, QStringLiteral("Escribe un motivo para la devolución."));
        return;
    }
    std::vector<ReturnLine> lines;
    for (const SaleItem& item : _snapshot.items) {
        // Lines left empty or at zero are skipped, so a return can cover just part of the sale.
        const std::optional<double> quantity = typedQuantity(_rows.value(item.id).input);
        if (!quantity)
            continue;
        const double available = item.quantity - alreadyReturned(item.id);
        // The limit comes from the latest snapshot, not from when the text was typed. With 3 sold
        // and 1 returned, 2.5 is more than the available 2, and one such line stops the whole
        // return.
        if (*quantity > available) {
            SnackBar::showError(this,
                                item.productNameSnapshot + QStringLiteral(": solo puedes devolver hasta ")
                                    + formatQuantityValue(available) + QStringLiteral("."));
            return;
        }
        lines.push_back({item, *quantity});
    }
    // Reached with a reason but no positive quantity on any line; an empty return isn't sent.
    if (lines.empty()) {
        SnackBar::showError(this, QStringLiteral("Captura al menos una cantidad a devolver."));
        return;
    }
    // Set only after all checks have passed, since the early returns above don't unlock the
    // button. From here finished() or the error handler does.
    _confirm->setBusy(true, QStringLiteral("Procesando..."));
    const ReturnRequest request {.deviceId = _services.deviceId(),
                                 .lines = std::move(lines),
                                 .reason = reason,
                                 .registerId = _snapshot.openShift->id,
                                 .sale = _sale,
                                 .userId = _services.currentUser().currentUserId()};
    // The request travels by copy, so the work doesn't depend on the screen's members. Both
    // answers are handled with this screen as their context.
    _services.db()
        .run([request](Repositories& r) { return r.returns().process(request); })
        .then(this, [this](const ReturnOutcome& outcome) { finished(outcome); })
        .orElse(this, [this](const KorvelError& error) {
            // The typed quantities and reason stay in place, so the cashier can try again after a
            // failure.
            _confirm->setBusy(false);
            SnackBar::showError(this, error.message());
        });
}

namespace {

/** What the cashier reads once a return is stored: the cash, and any goods that had no stock to go back to. */
QString returnDoneText(const ReturnOutcome& outcome)
{
    const QString cash = Money::format(outcome.cashCents) + QStringLiteral(" del efectivo esperado en caja.");
    // The sentence about goods going back to inventory is used only when every line was restored;
    // otherwise the text gives the cash first and then the goods that were not.
    if (outcome.notRestored.empty())
        return QStringLiteral("Se regresó el producto a inventario y se descontaron ") + cash;
    return QStringLiteral("Se descontaron ") + cash + QStringLiteral("\n\n")
        + stockNotRestoredText(outcome.notRestored);
}

} // namespace

void ProcessReturnScreen::finished(const ReturnOutcome& outcome)
{
    _confirm->setBusy(false);
    QMessageBox* box = titledMessageBox(this, QStringLiteral("returnDoneDialog"),
                                        QStringLiteral("Devolución procesada"), returnDoneText(outcome));
    box->addButton(QStringLiteral("Listo"), QMessageBox::AcceptRole);
    // finished is emitted however the box is closed, by "Listo" or by Escape, so the screen is
    // left in either case. Popping waits for it because the box belongs to this screen.
    connect(box, &QDialog::finished, this, [this] {
        // Outside a navigator there is nothing to pop, and the screen stays.
        if (RootNavigator* navigator = RootNavigator::of(this))
            navigator->pop();
    });
    // open() returns at once, so the connection above has to be made before it and carries the
    // rest of the flow.
    box->open();
}

} // namespace korvel
