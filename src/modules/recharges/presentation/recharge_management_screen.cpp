/*
 * Manages the top-up amounts on offer: a card adds a new one, and a list below edits the existing
 * ones or switches them on and off. The constructor builds both parts and then watches the
 * amounts, and showAmounts receives each result. Writes go the other way, from a button or row
 * signal through a database job, and the list changes when the watch delivers the new data. Rows
 * match the watched amounts by position and id, which decides between updating them in place and
 * rebuilding them.
 */
#include "modules/recharges/presentation/recharge_management_screen.h"

#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "modules/recharges/presentation/recharge_amount_edit_dialog.h"
#include "modules/recharges/presentation/recharge_amount_row.h"
#include "repositories/recharge_repository.h"
#include "services/app_services.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel {

namespace {

constexpr int fieldWidth = 420;

QLabel* mutedLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("role", QStringLiteral("muted"));
    label->setWordWrap(true);
    return label;
}

/**
 * A labelled number field with the refusal of an amount past the largest one under it (kept in @p errors)
 * and an optional help line.
 */
QLineEdit* addNumberField(QVBoxLayout* layout, QList<FieldErrorLabel*>& errors, const QString& objectName,
                          const QString& label, const QString& initial, const QString& help = {})
{
    // Adds caption, field, error label and help in that order. The error label is also appended to
    // the list, which addAmount goes through before it reads any field.
    auto* caption = new QLabel(label);
    auto* field = new QLineEdit(initial);
    field->setObjectName(objectName);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setMaximumWidth(fieldWidth);
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    errors.append(FieldErrorLabel::forAmount(field));
    layout->addWidget(errors.last());
    if (!help.isEmpty())
        layout->addWidget(mutedLabel(help));
    return field;
}

} // namespace

// The order matters: the card creates the amount field that becomes the focus proxy, and the watch
// starts last because its callbacks use the finished list section.
RechargeManagementScreen::RechargeManagementScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _amountsView(new AsyncView)
    , _emptyLabel(mutedLabel(QStringLiteral("Todavía no hay montos configurados.")))
    , _rowsLayout(new QVBoxLayout)
{
    setObjectName(QStringLiteral("rechargeManagementScreen"));
    setProperty("korvelPage", true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = scrollingPage();
    outer->addWidget(scroll);

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Recargas"));
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);
    layout->addWidget(buildNewAmountCard());
    layout->addWidget(buildAmountsSection());
    layout->addStretch();
    scroll->setWidget(page);
    setFocusProxy(_amountField);

    // Runs for as long as this screen is its context. An error takes the place of the list only,
    // so the card for new amounts stays usable.
    services.db().watch<std::vector<RechargeAmount>>(
        RechargeRepository::watchedTables(), this,
        [](Repositories& repositories) { return repositories.recharges().watchAmounts(); },
        [this](const std::vector<RechargeAmount>& amounts) { showAmounts(amounts); },
        [this](const KorvelError& error) { _amountsView->showError(error.message()); });
}

// Builds the entry card and sets the three field members and the add button that addAmount relies
// on.
QWidget* RechargeManagementScreen::buildNewAmountCard()
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("newRechargeAmountCard"));
    card->setProperty("card", true);
    // Framed on the page background, so the filled fields stand out as they do elsewhere.
    card->setStyleSheet(QStringLiteral("QFrame#newRechargeAmountCard { background: transparent; }"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 16, 18, 16);
    auto* heading = new QLabel(QStringLiteral("Nuevo monto de recarga"));
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(heading);
    layout->addWidget(mutedLabel(
        QStringLiteral("Sin distintivo de compañía: la recarga se hace fuera del sistema, en la terminal del cajero. "
                       "Aquí solo se configura cuánto se cobra y cuánto se descuenta del saldo cargado.")));

    // The order of these three calls is also the order of the error labels, so with several
    // refused entries the topmost one gets the focus.
    _amountField = addNumberField(layout, _fieldErrors, QStringLiteral("rechargeAmountField"),
                                  QStringLiteral("Valor de la recarga"), QStringLiteral("100"));
    _commissionField = addNumberField(layout, _fieldErrors, QStringLiteral("rechargeCommissionField"),
                                      QStringLiteral("Comisión cobrada al cliente"), QStringLiteral("4"),
                                      QStringLiteral("Se ve como renglón aparte en el ticket."));
    _rebateField = addNumberField(
        layout, _fieldErrors, QStringLiteral("rechargeRebateField"), QStringLiteral("Rebaja del proveedor de saldo"),
        QStringLiteral("2"),
        QStringLiteral("Cuánto te da el proveedor por esta recarga; se descuenta menos del saldo, no del cobro."));
    // Enter in any of the three fields does the same as the button.
    for (QLineEdit* field : {_amountField, _commissionField, _rebateField})
        connect(field, &QLineEdit::returnPressed, this, &RechargeManagementScreen::addAmount);

    _addButton = new BusyButton(QStringLiteral("+  Agregar monto"));
    _addButton->setObjectName(QStringLiteral("addRechargeAmountButton"));
    connect(_addButton, &QPushButton::clicked, this, &RechargeManagementScreen::addAmount);
    layout->addWidget(_addButton, 0, Qt::AlignLeft);
    return card;
}

// Places the empty message and the rows in one container inside the async view, so both give way
// together when an error is shown.
QWidget* RechargeManagementScreen::buildAmountsSection()
{
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(QStringLiteral("Montos configurados"));
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(heading);

    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(_emptyLabel);
    _rowsLayout->setSpacing(8);
    listLayout->addLayout(_rowsLayout);
    _amountsView->setContent(list);
    _amountsView->setObjectName(QStringLiteral("rechargeAmountsView"));
    layout->addWidget(_amountsView);
    return section;
}

// Checks the entries and starts saving a new amount. True means that the save was started, not
// that it has succeeded; false means that nothing was sent.
bool RechargeManagementScreen::addAmount()
{
    // Enter in a field gets here without passing through the button, so the busy state has to be
    // checked here to prevent the same amount being saved twice.
    if (_addButton->isBusy())
        return false;
    // An amount past the largest one is said under its field and never read as nothing (0).
    for (const FieldErrorLabel* error : std::as_const(_fieldErrors)) {
        if (error->focusIfRefused())
            return false;
    }
    const std::optional<qint64> amountCents = EntryBounds::readAmount(_amountField->text(), AmountSign::NotNegative);
    // Commission and rebate are optional: text that yields no amount counts as 0. The face value
    // has no such fallback and has to be above 0.
    const qint64 commissionCents = EntryBounds::readAmount(_commissionField->text(), AmountSign::NotNegative).value_or(0);
    const qint64 rebateCents = EntryBounds::readAmount(_rebateField->text(), AmountSign::NotNegative).value_or(0);
    if (!amountCents || *amountCents <= 0 || commissionCents < 0 || rebateCents < 0)
        return false;
    // The job gets plain values in cents, independent of the fields. The initial texts 100, 4 and
    // 2 give 10000, 400 and 200.
    const qint64 cents = *amountCents;
    runBusy(_addButton, QStringLiteral("Guardando..."),
            _services.db().run([cents, commissionCents, rebateCents](Repositories& repositories) {
                return repositories.recharges().createAmount(cents, commissionCents, rebateCents);
            }),
            [this](const RechargeAmount& amount) {
                // Shows the face value from the stored amount that the repository returned, not
                // from the field, which may have been edited since.
                SnackBar::show(this,
                               QStringLiteral("Recarga de ") + Money::format(amount.amountCents)
                                   + QStringLiteral(" agregada."));
            });
    return true;
}

// Receives the full list on each change, never a difference, and brings the rows in line with it.
void RechargeManagementScreen::showAmounts(const std::vector<RechargeAmount>& amounts)
{
    _emptyLabel->setVisible(amounts.empty());
    if (sameRows(amounts)) {
        // Updated in place: a switch or edit button keeps the focus while the list refreshes.
        for (size_t i = 0; i < amounts.size(); ++i)
            _rows[i]->setAmount(amounts[i]);
    } else {
        // An amount was added, removed or moved, so the rows no longer correspond by position.
        rebuildRows(amounts);
    }
    // Also brings the list back after an earlier error had replaced it.
    _amountsView->showContent();
}

// True when the same ids stand in the same order; other differences, such as a new commission or
// active state, are left to setAmount.
bool RechargeManagementScreen::sameRows(const std::vector<RechargeAmount>& amounts) const
{
    // Comparing the sizes first keeps the index in the loop valid for both vectors.
    if (amounts.size() != _rows.size())
        return false;
    for (size_t i = 0; i < amounts.size(); ++i) {
        if (_rows[i]->amount().id != amounts[i].id)
            return false;
    }
    return true;
}

// Replaces all rows with new ones in the order of the given amounts. Focus inside an old row is
// lost, which is why showAmounts comes here only when ids or order differ.
void RechargeManagementScreen::rebuildRows(const std::vector<RechargeAmount>& amounts)
{
    // Deleting a widget also takes it out of its layout, so only the vector is left to clear,
    // before its dangling pointers can be used.
    for (RechargeAmountRow* row : _rows)
        delete row;
    _rows.clear();
    for (const RechargeAmount& amount : amounts) {
        auto* row = new RechargeAmountRow(amount);
        // New rows come without connections, so the signals have to be connected for each one
        // here.
        connect(row, &RechargeAmountRow::editRequested, this, &RechargeManagementScreen::editAmount);
        connect(row, &RechargeAmountRow::activeToggled, this, &RechargeManagementScreen::setActive);
        _rowsLayout->addWidget(row);
        _rows.push_back(row);
    }
}

// Opens the edit dialog without blocking and stores the result once it is accepted. The handler
// keeps a copy of the amount, since the row that emitted it may be gone by then.
void RechargeManagementScreen::editAmount(const RechargeAmount& amount)
{
    auto* dialog = new RechargeAmountEditDialog(amount, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, amount] {
        // Read now and passed on as values: the dialog deletes itself after closing, so the job
        // must not use it.
        const qint64 commissionCents = dialog->commissionCents();
        const qint64 rebateCents = dialog->dealerRebateCents();
        // The watched list shows the change; a failure reaches the window's snack bar.
        _services.db()
            .run([amount, commissionCents, rebateCents](Repositories& repositories) {
                repositories.recharges().updateAmount(amount, commissionCents, rebateCents);
            })
            .then(this, [] {});
    });
    dialog->open();
}

// Stores the new state of a switch that the click has already moved on screen, so a failure has to
// move it back.
void RechargeManagementScreen::setActive(const RechargeAmount& amount, bool active)
{
    _services.db()
        .run([amount, active](Repositories& repositories) { repositories.recharges().setActive(amount, active); })
        .then(this, [] {})
        .orElse(this, [this, id = amount.id](const KorvelError& error) {
            SnackBar::showError(this, error.message());
            // The row is looked up by id, because the list may have been rebuilt while the job ran
            // and a kept pointer could be dangling. If the amount is no longer listed, nothing is
            // reset.
            for (RechargeAmountRow* row : _rows) {
                if (row->amount().id == id)
                    row->setAmount(row->amount()); // the switch shows the stored state again
            }
        });
}

} // namespace korvel
