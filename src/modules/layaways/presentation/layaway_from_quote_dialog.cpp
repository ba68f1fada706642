/*
 * Turns a quote into a layaway in two stages. The free function at the end is the way in: it wants
 * a client on the quote, then looks up the shift open on this device, and builds the dialog once
 * both are there, passing on the shift's id. The dialog gathers deposit, payment type and due
 * date, checks the deposit against its own copy of the quote, and hands plain values to a task
 * that runs against the repositories. The new layaway comes back through created(), which the free
 * function turns into a message and a call to the caller's callback.
 */
#include "modules/layaways/presentation/layaway_from_quote_dialog.h"

#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "modules/receivables/presentation/payment_type_choice.h"
#include "repositories/cash_register_repository.h"
#include "repositories/layaway_repository.h"
#include "services/app_services.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/snack_bar.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

/** How far ahead a due date may be set, in days. */
constexpr int dueDateReachDays = 730;

} // namespace

LayawayFromQuoteDialog::LayawayFromQuoteDialog(AppServices& services, const Quote& quote, const QString& registerId,
                                               QWidget* parent)
    : QDialog(parent)
    , _services(services)
    , _quote(quote)
    , _registerId(registerId)
    , _deposit(new QLineEdit(QStringLiteral("0.00")))
    , _paymentType(new PaymentTypeChoice)
    , _dueDateButton(new QPushButton(QStringLiteral("Fecha límite (opcional)")))
    , _createButton(new BusyButton(QStringLiteral("Crear apartado")))
{
    setObjectName(QStringLiteral("layawayFromQuoteDialog"));
    setWindowTitle(QStringLiteral("Apartar ") + quote.folio);
    setMinimumWidth(400);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Apartar ") + quote.folio);
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);

    auto* caption = new QLabel(QStringLiteral("Anticipo"));
    _deposit->setObjectName(QStringLiteral("layawayDepositField"));
    _deposit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    caption->setBuddy(_deposit);
    auto* total = new QLabel(QStringLiteral("Total ") + Money::format(quote.totalCents));
    total->setObjectName(QStringLiteral("layawayTotalLabel"));
    total->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(caption);
    layout->addWidget(_deposit);
    // Made once the deposit field exists, since it is tied to that field; createLayaway() asks it
    // first whether the amount has been refused.
    _depositError = FieldErrorLabel::forAmount(_deposit);
    layout->addWidget(_depositError);
    layout->addWidget(total);
    layout->addSpacing(8);
    layout->addWidget(_paymentType);
    layout->addSpacing(8);
    _dueDateButton->setObjectName(QStringLiteral("layawayDueDateButton"));
    // Push buttons in a dialog are auto-default, so a focused one would take Enter for itself.
    // With that off, Enter still reaches "Crear apartado", the default button, while this one
    // answers to Space or a click.
    _dueDateButton->setAutoDefault(false);
    layout->addWidget(_dueDateButton);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("cancelLayawayButton"));
    cancel->setProperty("flat", true);
    cancel->setAutoDefault(false);
    _createButton->setObjectName(QStringLiteral("createLayawayButton"));
    _createButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(_createButton);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_dueDateButton, &QPushButton::clicked, this, &LayawayFromQuoteDialog::pickDueDate);
    connect(_createButton, &QPushButton::clicked, this, &LayawayFromQuoteDialog::createLayaway);
    // Focus given to the dialog as a whole lands in the deposit field;
    // showLayawayFromQuoteDialog() relies on this when it calls setFocus() after opening.
    setFocusProxy(_deposit);
    // The deposit is typed over at once.
    _deposit->selectAll();
}

// Stores the day and shows it on the button, so the button's text and the value createLayaway()
// sends stay in step. The day must be a valid date, because the optional counts as filled whatever
// it holds.
void LayawayFromQuoteDialog::chooseDueDate(QDate day)
{
    // The first moment of the day in local time: 14 March gives 14/03 00:00, or a later hour where
    // a clock change skips midnight.
    _dueAt = day.startOfDay();
    _dueDateButton->setText(_dueAt->toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}

// Opens a calendar over the dialog and returns at once; the chosen day arrives later through the
// accepted signal. Cancelling or closing the picker leaves an earlier due date as it was.
void LayawayFromQuoteDialog::pickDueDate()
{
    auto* picker = new QDialog(this);
    picker->setObjectName(QStringLiteral("dueDatePickerDialog"));
    picker->setWindowTitle(QStringLiteral("Fecha límite"));
    // Each click builds a new picker parented to this dialog, so without this the closed ones
    // would pile up until the dialog itself is destroyed.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(picker);
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("dueDateCalendar"));
    const QDate today = QDate::currentDate();
    // Both ends are included, so today can be chosen as well as the day exactly dueDateReachDays
    // later.
    calendar->setDateRange(today, today.addDays(dueDateReachDays));
    // Reopening the picker starts from the date already chosen, so accepting without moving keeps
    // it.
    calendar->setSelectedDate(_dueAt ? _dueAt->date() : today);
    layout->addWidget(calendar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setAutoDefault(false);
    auto* accept = new QPushButton(QStringLiteral("Aceptar"));
    accept->setObjectName(QStringLiteral("acceptDueDateButton"));
    accept->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, picker, &QDialog::reject);
    connect(accept, &QPushButton::clicked, picker, &QDialog::accept);
    // Enter (or a double click) on a day picks it.
    connect(calendar, &QCalendarWidget::activated, picker, &QDialog::accept);
    // The raw calendar pointer is still good here: deletion on close is deferred to the event
    // loop, and accepted is emitted before that happens.
    connect(picker, &QDialog::accepted, this, [this, calendar] { chooseDueDate(calendar->selectedDate()); });
    picker->open();
    // Placed after open(), which does not block, so the arrow keys move between days from the
    // start.
    calendar->setFocus();
}

// Validates in two steps, then writes in the background. Both refusals return before any task is
// started, leaving the dialog open with the entered values.
void LayawayFromQuoteDialog::createLayaway()
{
    // An amount past the largest allowed already has its message under the field, so this returns
    // without adding the general one below.
    if (_depositError->focusIfRefused())
        return;
    const std::optional<qint64> deposit = EntryBounds::readAmount(_deposit->text(), AmountSign::NotNegative);
    // Zero and the full total both pass: with a total of 50000 cents, 0 and 50000 are accepted and
    // 50001 is refused. The comparison is in whole cents, so no rounding is involved.
    if (!deposit || *deposit < 0 || *deposit > _quote.totalCents) {
        SnackBar::showError(this, QStringLiteral("El anticipo no es válido."));
        _deposit->setFocus();
        _deposit->selectAll();
        return;
    }
    const LayawayDeposit payment {
        .cents = *deposit, .paymentType = _paymentType->paymentType(), .registerId = _registerId};
    // The id and the due date are copied into locals so that the task captures values and not the
    // dialog, whose members it must not reach into while it runs.
    const QString quoteId = _quote.id;
    const std::optional<QDateTime> dueAt = _dueAt;
    auto task = _services.db().run([quoteId, dueAt, payment](Repositories& r) {
        // The signed-in user and this device, as the runner stamps them for the call.
        return r.layaways().createFromQuote({.quoteId = quoteId,
                                             .deviceId = r.acting().deviceId,
                                             .dueAt = dueAt,
                                             .deposit = payment,
                                             .userId = r.acting().userId});
    });
    // The button is held busy while the task is pending, and the callback gets the stored layaway.
    runBusy(_createButton, QStringLiteral("Creando..."), std::move(task), [this](const Layaway& layaway) {
        // Emitted ahead of accept(), so listeners run before the dialog closes and its deletion is
        // scheduled.
        Q_EMIT created(layaway);
        accept();
    });
}

// The two requirements are checked in order of cost: the client is read from the quote at hand,
// the shift needs a query. The dialog is therefore built in the query's callback, after this
// function has returned, and the services object, captured by reference, has to outlive that
// callback.
void showLayawayFromQuoteDialog(QWidget* context, AppServices& services, const Quote& quote,
                                std::function<void(const Layaway&)> onCreated)
{
    // A missing client id and an empty one both count as no client.
    if (!quote.clientId || quote.clientId->isEmpty()) {
        SnackBar::showError(context, QStringLiteral("Asigna un cliente antes de crear el apartado."));
        return;
    }
    // Read beforehand so that the task captures just the string.
    const QString deviceId = services.deviceId();
    services.db()
        .run([deviceId](Repositories& r) { return r.cashRegisters().openRegister(deviceId); })
        .then(context,
              [context, &services, quote, onCreated](const std::optional<CashRegister>& shift) {
                  // An empty result is a normal answer meaning no shift is open, and so is handled
                  // here and not in orElse, which reports errors.
                  if (!shift) {
                      SnackBar::showError(context, QStringLiteral("Abre una caja antes de recibir el anticipo."));
                      return;
                  }
                  // The shift's id is fixed at this point: the deposit goes to the shift found
                  // now, without another lookup when the layaway is created.
                  auto* dialog = new LayawayFromQuoteDialog(services, quote, shift->id, context);
                  dialog->setAttribute(Qt::WA_DeleteOnClose);
                  // The connection ends with the calling screen.
                  QObject::connect(
                      dialog, &LayawayFromQuoteDialog::created, context, [context, onCreated](const Layaway& layaway) {
                          SnackBar::show(context,
                                         QStringLiteral("Apartado ") + layaway.folio + QStringLiteral(" creado."));
                          // The callback is optional and defaults to an empty std::function, which
                          // would throw if called.
                          if (onCreated)
                              onCreated(layaway);
                      });
                  dialog->open();
                  dialog->setFocus();
              })
        .orElse(context, [context](const KorvelError& error) { SnackBar::showError(context, error.message()); });
}

} // namespace korvel
