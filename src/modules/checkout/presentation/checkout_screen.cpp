/*
 * Runs the payment page of one ticket, from choosing how to pay to handing back the stored sale.
 * The database watch delivers the ticket, its lines and its client as a snapshot; refresh()
 * derives the amount to charge from it and redraws the page, and typing or changing the payment
 * type leads back to refresh(). confirm() turns the typed amounts into a request, sets _busy and
 * hands the request to the database; afterStored() or showRefusal() takes the answer. A refusal
 * kept in _refusal blocks charging until the payment or the ticket's lines change, depending on
 * its cause. _closed guards the single finished() signal, whichever way the page ends.
 */
#include "modules/checkout/presentation/checkout_screen.h"

#include "core/sales/ticket_item_subtotal.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "korvel_register_shared/sale_payment_allocation.h"
#include "repositories/checkout_request.h"
#include "repositories/client_repository.h"
#include "repositories/insufficient_inventory_exception.h"
#include "repositories/repository_runner.h"
#include "repositories/sales_repository.h"
#include "repositories/ticket_repository.h"
#include "repositories/till_checkout.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/shortcut_registry.h"
#include "shared/widgets/snack_bar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Text roles of the theme, so each line stays readable on the light and the dark page.
const QString Warning = QStringLiteral("warning");
const QString Positive = QStringLiteral("positive");
const QString Muted = QStringLiteral("muted");

// The button texts by payment type. The keys are the same strings that paymentTypes(),
// offeredTypes() and the forms use; a type added there but not here would get a button without
// text.
const QHash<QString, QString>& segmentLabels()
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("cash"), QStringLiteral("Efectivo")},  {QStringLiteral("card"), QStringLiteral("Tarjeta")},
        {QStringLiteral("mixed"), QStringLiteral("Mixto")},    {QStringLiteral("other"), QStringLiteral("Otro")},
        {QStringLiteral("dollar"), QStringLiteral("Dólares")}, {QStringLiteral("credit"), QStringLiteral("Crédito")},
    };
    return labels;
}

/** The amount inputs of a payment form. */
struct AmountForm
{
    QString paymentType;
    QStringList inputs;
};

// The inputs whose text must be readable before a payment of that type is valid. Types without an
// amount input have no entry, so isValid() skips this check for them. The names must match those
// given in buildForms(), because refusedAmountIn() uses the input it looks up without a null
// check.
const std::vector<AmountForm>& amountForms()
{
    static const std::vector<AmountForm> forms
        = {{QStringLiteral("cash"), {QStringLiteral("cashReceivedInput")}},
           {QStringLiteral("dollar"), {QStringLiteral("dollarsReceivedInput")}},
           {QStringLiteral("mixed"),
            {QStringLiteral("mixedCardInput"), QStringLiteral("mixedDollarsInput"), QStringLiteral("mixedCashInput")}}};
    return forms;
}

/** A typed amount; nothing for text that its field refuses (EntryBounds::amountRefusal) or leaves blank. */
std::optional<qint64> amountIn(const QLineEdit* input)
{
    return EntryBounds::readAmount(input->text(), AmountSign::NotNegative);
}

// Stores the role as a dynamic property and makes the style look at the label again: Qt does not
// re-evaluate property selectors by itself when a property changes. The early return spares that
// work on the refresh() that follows every keystroke, where most roles stay as they were.
void setRole(QLabel* label, const QString& role)
{
    if (label->property("role").toString() == role)
        return;
    label->setProperty("role", role);
    label->style()->unpolish(label);
    label->style()->polish(label);
}

// Sets text, role and weight together, and hides the label when the text is empty, so a line with
// nothing to say takes no room in the layout. Passing an empty text is how refresh() clears a
// line.
void setLine(QLabel* label, const QString& text, const QString& role, bool bold = false)
{
    label->setText(text);
    setRole(label, role);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    label->setVisible(!text.isEmpty());
}

// One percent is 100 basis points. Whole percentages are shown bare and others with two decimals:
// 1000 gives "10" and 1250 gives "12.50".
QString percentText(qint64 basisPoints)
{
    if (basisPoints % 100 == 0)
        return QString::number(basisPoints / 100);
    return QString::number(static_cast<double>(basisPoints) / 100.0, 'f', 2);
}

// Shared by the error and the plain notice, so both first tell the cashier that the sale is stored
// and must not be charged again.
QString unprintedMessage(const QString& folio, const QString& why)
{
    return QStringLiteral("Venta guardada; ticket no impreso (folio ") + folio + QStringLiteral("): ") + why;
}

// Says in @p window that the sale @p folio stands but its ticket was not printed, and why.
void announceUnprinted(QWidget* window, const QString& folio, const QString& why)
{
    SnackBar::showError(window, unprintedMessage(folio, why));
}

// Why a register set as @p settings prints no ticket, and where that is set.
QString notPrintingCause(const PrinterSettings& settings)
{
    // The missing printer is tested first because its text covers both steps, choosing a printer
    // and turning printing on. The second text is right only for a configured register with
    // printing off, which printTicket() ensures before it calls this.
    if (!settings.isConfigured())
        return QStringLiteral("No hay impresora elegida; elígela y activa la impresión en Configuración → Impresora.");
    return QStringLiteral("La impresión de tickets está desactivada; actívala en Configuración → Impresora.");
}

// Says in @p window that the sale @p folio stands and its ticket's print failed with @p error: not
// printed, or may have printed (then the error's own words say so).
void announcePrintFailure(QWidget* window, const QString& folio, const KorvelError& error)
{
    if (mayHavePrinted(error))
        SnackBar::showError(window,
                            QStringLiteral("Venta guardada (folio ") + folio + QStringLiteral("). ") + error.message());
    else
        announceUnprinted(window, folio, error.message());
}

// Shows in @p window, once @p print has finished, whether the ticket of the sale @p folio printed.
void announcePrintOutcome(QWidget* window, const QString& folio, const QFuture<void>& print)
{
    // The watcher belongs to the window and not to the page, since the page is normally finished
    // before the printer answers. If the window goes first, the watcher goes with it and no notice
    // is attempted.
    auto* watcher = new QFutureWatcher<void>(window);
    QObject::connect(watcher, &QFutureWatcherBase::finished, window, [window, watcher, folio] {
        watcher->deleteLater();
        // Waiting does not block here, as the future has already finished; the call is made
        // because it rethrows an exception stored in the future. KorvelError is caught first,
        // since only it can tell that the ticket may have printed after all.
        try {
            watcher->future().waitForFinished();
        } catch (const KorvelError& error) {
            announcePrintFailure(window, folio, error);
            return;
        } catch (const std::exception& error) {
            announceUnprinted(window, folio, QString::fromUtf8(error.what()));
            return;
        }
        SnackBar::show(window, QStringLiteral("Ticket ") + folio + QStringLiteral(" impreso."));
    });
    // Set after the connection, so that a print which has already finished still reaches the
    // handler.
    watcher->setFuture(print);
}

} // namespace

// The full list of types, in the order of the buttons. What a given ticket can really use is
// decided by offeredTypes(), which leaves out dollars without a rate and credit without a client.
const QStringList& CheckoutScreen::paymentTypes()
{
    static const QStringList types = {QStringLiteral("cash"),  QStringLiteral("card"),   QStringLiteral("mixed"),
                                      QStringLiteral("other"), QStringLiteral("dollar"), QStringLiteral("credit")};
    return types;
}

// Builds the widgets first and only then binds keys, starts the watch and refreshes, because
// refresh() uses the inputs, lines, forms and buttons without checking that they exist. The first
// focus is queued, so it is set once control is back in the event loop and the caller has had the
// chance to show the page.
CheckoutScreen::CheckoutScreen(CheckoutServices services, QString registerId, QString ticketId, QWidget* parent)
    : QWidget(parent)
    , _services(std::move(services))
    , _registerId(std::move(registerId))
    , _ticketId(std::move(ticketId))
{
    setObjectName(QStringLiteral("checkoutScreen"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Cobrar"));
    QFont titleFont = title->font();
    titleFont.setPointSize(titleFont.pointSize() + 6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    _membershipLine = new QLabel;
    _membershipLine->setObjectName(QStringLiteral("membershipDiscountLabel"));
    setRole(_membershipLine, Positive);
    layout->addWidget(_membershipLine);

    _totalLine = new QLabel;
    _totalLine->setObjectName(QStringLiteral("totalToChargeLabel"));
    QFont totalFont = _totalLine->font();
    totalFont.setPointSize(totalFont.pointSize() + 12);
    totalFont.setWeight(QFont::Black);
    _totalLine->setFont(totalFont);
    layout->addWidget(_totalLine);
    _refusalLine = new QLabel;
    _refusalLine->setObjectName(QStringLiteral("checkoutRefusalLabel"));
    _refusalLine->setWordWrap(true);
    // The text has to be empty while the label has no parent yet: setLine() would otherwise make
    // it visible, and Qt shows a visible widget without a parent as a window of its own.
    setLine(_refusalLine, {}, Warning);
    layout->addWidget(_refusalLine);

    layout->addWidget(buildTypeRow());
    layout->addWidget(buildForms());
    _waitingScans = new QLabel;
    _waitingScans->setObjectName(QStringLiteral("checkoutWaitingScansLabel"));
    _waitingScans->setWordWrap(true);
    setLine(_waitingScans, {}, Warning);
    layout->addWidget(_waitingScans);
    layout->addStretch();
    layout->addWidget(buildButtons());

    _focusWatch
        = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { recoverFocus(now); });
    bindKeys();
    watchTicket();
    refresh();
    QTimer::singleShot(0, this, &CheckoutScreen::focusMainInput);
}

CheckoutScreen::~CheckoutScreen()
{
    // Deleting the child widgets moves the focus: the watch must not call into a screen half destroyed.
    disconnect(_focusWatch);
}

// Changes the flag only. The buttons and the progress bar follow at the next refresh(), so a
// caller that keeps the page open must refresh afterwards, as confirm() and showRefusal() do.
void CheckoutScreen::setBusy(bool busy)
{
    _busy = busy;
}

void CheckoutScreen::showWaitingScans(const QString& line)
{
    setLine(_waitingScans, line, Warning, true);
}

// Prepares an empty row; rebuildTypeButtons() fills it once the offered types are known. The
// stretch added here stays the last item and keeps the buttons to the left.
QWidget* CheckoutScreen::buildTypeRow()
{
    auto* scroll = _typeScroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* row = new QWidget;
    _typeRow = new QHBoxLayout(row);
    _typeRow->setContentsMargins(0, 0, 0, 0);
    _typeRow->addStretch();
    scroll->setWidget(row);
    _typeButtons = new QButtonGroup(this);
    _typeButtons->setExclusive(true);
    // buttonClicked reports clicks and not setChecked(), so rebuildTypeButtons() can mark the
    // selected button during a refresh without starting another selection.
    connect(_typeButtons, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* button) { selectType(button->property("paymentType").toString()); });
    return scroll;
}

// Adds a caption and its input to a form and registers the input under its object name, through
// which the rest of the page finds it. The form must have a QVBoxLayout, which the cast takes for
// granted. The buddy link is more than a keyboard aid: refresh() uses it to find the caption to
// hide with the dollars input.
QLineEdit* CheckoutScreen::addInput(QWidget* form, const QString& objectName, const QString& label)
{
    auto* layout = static_cast<QVBoxLayout*>(form->layout());
    auto* caption = new QLabel(label);
    auto* input = new QLineEdit;
    input->setObjectName(objectName);
    input->setMaximumWidth(360);
    caption->setBuddy(input);
    layout->addWidget(caption);
    layout->addWidget(input);
    _inputs.insert(objectName, input);
    connect(input, &QLineEdit::textChanged, this, &CheckoutScreen::paymentChanged);
    return input;
}

// The error label applies the same rule that refusedAmountIn() uses for isValid(), so the text
// that blocks the buttons is also the text explained under the field. Changing one rule without
// the other would leave a disabled button with no reason shown.
QLineEdit* CheckoutScreen::addAmountInput(QWidget* form, const QString& objectName, const QString& label)
{
    QLineEdit* input = addInput(form, objectName, label);
    form->layout()->addWidget(FieldErrorLabel::watching(
        input, [](const QString& text) { return EntryBounds::amountRefusal(text, AmountSign::NotNegative); }));
    return input;
}

QLabel* CheckoutScreen::addLine(QWidget* form, const QString& objectName)
{
    auto* line = new QLabel;
    line->setObjectName(objectName);
    line->setWordWrap(true);
    form->layout()->addWidget(line);
    _lines.insert(objectName, line);
    return line;
}

QWidget* CheckoutScreen::buildForms()
{
    _forms = new QStackedWidget;
    // Records the stack index of each form under its payment type, which is how refresh() switches
    // to the form of the selected type.
    const auto page = [this](const QString& type) {
        auto* form = new QWidget;
        auto* layout = new QVBoxLayout(form);
        layout->setContentsMargins(0, 0, 0, 0);
        _formIndex.insert(type, _forms->addWidget(form));
        return form;
    };

    QWidget* cash = page(QStringLiteral("cash"));
    addAmountInput(cash, QStringLiteral("cashReceivedInput"), QStringLiteral("Efectivo recibido"));
    addLine(cash, QStringLiteral("cashStatusLabel"));

    QWidget* card = page(QStringLiteral("card"));
    // This text is set once and holds for the life of the page, unlike the status lines, which
    // refresh() rewrites.
    setLine(addLine(card, QStringLiteral("cardNoteLabel")), QStringLiteral("Cobra con tu terminal y confirma aquí."),
            Muted);

    QWidget* mixed = page(QStringLiteral("mixed"));
    addAmountInput(mixed, QStringLiteral("mixedCardInput"), QStringLiteral("Pago con tarjeta"));
    addAmountInput(mixed, QStringLiteral("mixedDollarsInput"), QStringLiteral("Pago en dólares (USD, opcional)"));
    addLine(mixed, QStringLiteral("mixedDollarsEquivalentLabel"));
    addAmountInput(mixed, QStringLiteral("mixedCashInput"), QStringLiteral("Efectivo recibido"));
    addLine(mixed, QStringLiteral("mixedHintLabel"));
    addLine(mixed, QStringLiteral("mixedStatusLabel"));

    QWidget* other = page(QStringLiteral("other"));
    addInput(other, QStringLiteral("otherLabelInput"), QStringLiteral("Método (ej. Crédito, USD, Transferencia)"));
    setLine(addLine(other, QStringLiteral("otherNoteLabel")),
            QStringLiteral("No cuenta como efectivo en el cajón — solo suma al total vendido del negocio."), Muted);

    QWidget* dollar = page(QStringLiteral("dollar"));
    addAmountInput(dollar, QStringLiteral("dollarsReceivedInput"), QStringLiteral("Dólares recibidos (USD)"));
    addLine(dollar, QStringLiteral("dollarEquivalentLabel"));
    addLine(dollar, QStringLiteral("dollarStatusLabel"));

    QWidget* credit = page(QStringLiteral("credit"));
    addLine(credit, QStringLiteral("creditNoteLabel"));

    // Each form keeps its fields together at the top, however tall the tallest form makes the stack.
    for (int i = 0; i < _forms->count(); ++i)
        static_cast<QVBoxLayout*>(_forms->widget(i)->layout())->addStretch();
    return _forms;
}

// The buttons take no focus, so a click leaves the cursor in the amount field. The range from 0 to
// 0 makes the progress bar run without a percentage, as the time a sale takes to store is not
// known.
QWidget* CheckoutScreen::buildButtons()
{
    _buttons = new QWidget;
    auto* layout = new QHBoxLayout(_buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    _progress = new QProgressBar;
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setObjectName(QStringLiteral("checkoutProgress"));
    _progress->hide();
    _withoutTicket = new QPushButton(QStringLiteral("F2 · Cerrar sin ticket"));
    _withoutTicket->setObjectName(QStringLiteral("closeWithoutTicketButton"));
    _withTicket = new QPushButton(QStringLiteral("F1 · Cerrar e imprimir"));
    _withTicket->setObjectName(QStringLiteral("closeAndPrintButton"));
    _withTicket->setDefault(true);
    for (QPushButton* button : {_withoutTicket, _withTicket}) {
        button->setMinimumHeight(44);
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(_withoutTicket, &QPushButton::clicked, this, [this] { confirm(false); });
    connect(_withTicket, &QPushButton::clicked, this, [this] { confirm(true); });
    layout->addWidget(_progress, 1);
    layout->addWidget(_withoutTicket, 1);
    layout->addWidget(_withTicket, 1);
    return _buttons;
}

void CheckoutScreen::watchTicket()
{
    // Without a database the snapshot stays as it was constructed, and the page shows no ticket
    // data.
    if (_services.db == nullptr)
        return;
    // Clients and memberships are watched beside the ticket because they change the result too:
    // the client makes credit available, and an active membership lowers the amount to charge.
    QSet<QString> tables = TicketRepository::watchedTables();
    tables.unite(ClientRepository::membershipTables());
    tables.insert(QStringLiteral("clients"));
    _services.db->watch<Snapshot>(
        tables, this,
        [ticketId = _ticketId](Repositories& r) {
            Snapshot snapshot;
            snapshot.loaded = true;
            snapshot.ticket = r.tickets().watchOne(ticketId);
            snapshot.items = r.tickets().watchItems(ticketId);
            if (snapshot.ticket && snapshot.ticket->clientId) {
                snapshot.client = r.clients().byId(*snapshot.ticket->clientId);
                snapshot.memberships = r.clients().memberships(*snapshot.ticket->clientId);
            }
            return snapshot;
        },
        [this](const Snapshot& snapshot) {
            // New lines lift a refusal of either kind, since the sale that was refused is no
            // longer the one on the ticket. A snapshot with the same lines, such as after a change
            // to the client, leaves the refusal in place.
            _snapshot = snapshot;
            if (_refusal && _refusal->refusedLines != snapshot.items)
                _refusal.reset();
            refresh();
        });
}

// Asks for the setting at each call and keeps no copy, so a changed rate counts from the next
// refresh() or confirmation on. No value means that dollars cannot be taken.
std::optional<ExchangeRate> CheckoutScreen::rate() const
{
    return ExchangeRate::fromSetting(_services.exchangeRate ? _services.exchangeRate() : std::nullopt);
}

// Gives nothing when the amount is missing, when there is no rate, or when the converted sum is
// outside the accepted amounts. At 20 pesos per dollar, 1000 US cents become 20000 centavos.
// Callers treat nothing as not payable in the dollar form and as zero in the mixed one.
std::optional<qint64> CheckoutScreen::pesosOf(std::optional<qint64> usdCents) const
{
    const std::optional<ExchangeRate> pesosPerDollar = rate();
    if (!usdCents || !pesosPerDollar)
        return std::nullopt;
    const std::optional<qint64> pesos = pesosPerDollar->pesosOf(*usdCents);
    if (!pesos || !EntryBounds::isAcceptedAmount(*pesos))
        return std::nullopt;
    return pesos;
}

// The first four types do not depend on anything, so the list is never empty and step() can divide
// by its size.
QStringList CheckoutScreen::offeredTypes() const
{
    QStringList offered
        = {QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("mixed"), QStringLiteral("other")};
    if (rate())
        offered << QStringLiteral("dollar");
    if (_snapshot.client)
        offered << QStringLiteral("credit");
    return offered;
}

void CheckoutScreen::refresh()
{
    // The amount to charge, from the live ticket.
    // Lines stored before amounts were bounded give nothing to charge rather than a wrapped total.
    const qint64 subtotal = ticketItemsSubtotal(_snapshot.items).value_or(0);
    // Reset at every refresh, so a membership that has expired or a client taken off the ticket
    // leaves no old discount behind. With a subtotal of 20000 cents and 500 basis points the
    // discount is 20000 × 500 / 10000 = 1000 cents.
    _membershipDiscount = 0;
    const std::optional<Client>& client = _snapshot.client;
    if (client && client->discountBps
        && std::any_of(_snapshot.memberships.begin(), _snapshot.memberships.end(),
                       [](const Membership& m) { return ClientRepository::isMembershipActive(m); }))
        _membershipDiscount = roundedCents(static_cast<double>(subtotal) * *client->discountBps / 10000.0);
    const std::optional<Ticket>& ticket = _snapshot.ticket;
    // A frozen total is charged as stored: no discount is subtracted and no rounding applied here,
    // and confirm() sends a discount of zero with it. Otherwise the ticket's own discount and the
    // membership's are added up and sent as one sum.
    if (ticket && ticket->frozenTotalCents) {
        _discountForCheckout = 0;
        _amountToCharge = *ticket->frozenTotalCents;
    } else {
        _discountForCheckout = (ticket ? ticket->discountCents : 0) + _membershipDiscount;
        const AutoRoundingConfig rounding = _services.autoRounding ? _services.autoRounding() : AutoRoundingConfig {};
        _amountToCharge = payableTotalCents(subtotal, _discountForCheckout, rounding);
    }
    // The percentage may be read only in the first branch: a discount above zero proves that there
    // is a client with a rate, while in the other case the optional can be empty.
    setLine(_membershipLine,
            _membershipDiscount > 0 ? QStringLiteral("Descuento membresía (") + percentText(*client->discountBps)
                    + QStringLiteral("%): -") + Money::format(_membershipDiscount)
                                    : QString(),
            Positive);
    _totalLine->setText(QStringLiteral("Total a cobrar: ") + Money::format(_amountToCharge));
    // The forms below compare with this amount. For a total of 15000 cents, 12000 received shows
    // "Falta" with 3000 and 20000 shows "Cambio: " with 5000; the exact amount shows a change of
    // zero.
    const qint64 total = _amountToCharge;

    // Cash.
    if (const std::optional<qint64> received = amountIn(_inputs.value(QStringLiteral("cashReceivedInput"))))
        setLine(_lines.value(QStringLiteral("cashStatusLabel")),
                *received < total ? QStringLiteral("Falta ") + Money::format(total - *received)
                                  : QStringLiteral("Cambio: ") + Money::format(*received - total),
                *received < total ? Warning : Positive, true);
    else
        setLine(_lines.value(QStringLiteral("cashStatusLabel")), {}, {});

    // Dollars.
    const std::optional<qint64> dollarPesos = pesosOf(amountIn(_inputs.value(QStringLiteral("dollarsReceivedInput"))));
    if (dollarPesos) {
        setLine(_lines.value(QStringLiteral("dollarEquivalentLabel")),
                QStringLiteral("Equivale a ") + Money::format(*dollarPesos) + QStringLiteral(" (TC ") + rate()->text()
                    + QStringLiteral(")"),
                Muted);
        setLine(_lines.value(QStringLiteral("dollarStatusLabel")),
                *dollarPesos < total ? QStringLiteral("Falta ") + Money::format(total - *dollarPesos)
                                     : QStringLiteral("Cambio: ") + Money::format(*dollarPesos - total),
                *dollarPesos < total ? Warning : Positive, true);
    } else {
        setLine(_lines.value(QStringLiteral("dollarEquivalentLabel")), {}, {});
        setLine(_lines.value(QStringLiteral("dollarStatusLabel")), {}, {});
    }

    // Mixed.
    QLineEdit* mixedDollars = _inputs.value(QStringLiteral("mixedDollarsInput"));
    // Dollars in a mixed payment only with a rate: the input and its caption.
    mixedDollars->setVisible(rate().has_value());
    for (QLabel* caption : mixedDollars->parentWidget()->findChildren<QLabel*>()) {
        if (caption->buddy() == mixedDollars)
            caption->setVisible(rate().has_value());
    }
    // Blank or refused text counts as zero in these sums, which serve for display. A refused text
    // still cannot be charged, because isValid() checks the fields before it adds them up.
    const qint64 card = amountIn(_inputs.value(QStringLiteral("mixedCardInput"))).value_or(0);
    const qint64 mixedPesos = pesosOf(amountIn(mixedDollars)).value_or(0);
    setLine(_lines.value(QStringLiteral("mixedDollarsEquivalentLabel")),
            mixedPesos > 0 ? QStringLiteral("Equivale a ") + Money::format(mixedPesos) : QString(), Muted);
    // What is left for cash once card and dollars are taken off. With a total of 50000, 20000 by
    // card and dollars worth 20000, 10000 remain: 8000 in cash shows 2000 missing, and 15000 shows
    // 5000 of change. Card and dollars above the total make this negative, which is refused and
    // not given back as change.
    const qint64 remaining = total - card - mixedPesos;
    setLine(_lines.value(QStringLiteral("mixedHintLabel")),
            remaining >= 0 ? QStringLiteral("Falta cubrir ") + Money::format(remaining) : QString(), Muted);
    const std::optional<qint64> mixedCash = amountIn(_inputs.value(QStringLiteral("mixedCashInput")));
    QLabel* mixedStatus = _lines.value(QStringLiteral("mixedStatusLabel"));
    if (remaining < 0)
        setLine(mixedStatus,
                QStringLiteral("Tarjeta y dólares suman ") + Money::format(card + mixedPesos)
                    + QStringLiteral(", más que el total de ") + Money::format(total) + QStringLiteral("."),
                Warning);
    else if (mixedCash && *mixedCash < remaining)
        setLine(mixedStatus,
                QStringLiteral("Falta ") + Money::format(remaining - *mixedCash) + QStringLiteral(" en efectivo."),
                Warning);
    else if (mixedCash && *mixedCash > remaining)
        setLine(mixedStatus, QStringLiteral("Cambio: ") + Money::format(*mixedCash - remaining), Positive, true);
    else
        setLine(mixedStatus, {}, {});

    // Credit.
    setLine(_lines.value(QStringLiteral("creditNoteLabel")),
            QStringLiteral("La venta se cargará a la cuenta de ")
                + (client && !client->name.isEmpty() ? client->name : QStringLiteral("cliente"))
                + QStringLiteral(". No aumenta el efectivo hasta registrar un abono."),
            Warning);

    rebuildTypeButtons();
    _forms->setCurrentIndex(_formIndex.value(_selectedType));
    setLine(_refusalLine, _refusal ? _refusal->reason : QString(), Warning, true);
    // A total of zero does not count as unready here; confirm() explains that case in words. While
    // a sale is being stored, the progress bar takes the place of both buttons.
    const bool ready = isReady();
    _withTicket->setEnabled(ready);
    _withoutTicket->setEnabled(ready);
    _withTicket->setVisible(!_busy);
    _withoutTicket->setVisible(!_busy);
    _progress->setVisible(_busy);
}

// Returns the first refusal in the order of the names, or an empty text when every field listed
// can be accepted.
QString CheckoutScreen::refusedAmountIn(const QStringList& inputs) const
{
    for (const QString& input : inputs) {
        const QString error = EntryBounds::amountRefusal(_inputs.value(input)->text(), AmountSign::NotNegative);
        if (!error.isEmpty())
            return error;
    }
    return {};
}

void CheckoutScreen::rebuildTypeButtons()
{
    const QStringList offered = offeredTypes();
    // The buttons are replaced only when the offer changes. Most refreshes come from typing and
    // would otherwise discard and create the same buttons at each keystroke.
    if (offered != _offered) {
        _offered = offered;
        for (QAbstractButton* button : _typeButtons->buttons()) {
            _typeButtons->removeButton(button);
            // Deleted later and not at once, because a refresh can run inside the click of one of
            // these very buttons, whose signal is still being delivered.
            button->deleteLater();
        }
        for (const QString& type : offered) {
            auto* button = new QPushButton(segmentLabels().value(type));
            button->setObjectName(type + QStringLiteral("TypeButton"));
            button->setProperty("paymentType", type);
            button->setProperty("segment", true);
            button->setCheckable(true);
            button->setFocusPolicy(Qt::NoFocus);
            _typeButtons->addButton(button);
            // The last place belongs to the stretch, so inserting before it appends each button in
            // the order offered.
            _typeRow->insertWidget(_typeRow->count() - 1, button);
        }
        // The row is as high as its buttons, plus room for the scroll bar a narrow window shows.
        const int scrollBar = _typeScroll->horizontalScrollBar()->sizeHint().height();
        _typeScroll->setFixedHeight(_typeScroll->widget()->sizeHint().height() + scrollBar);
    }
    // If the selected type has just stopped being offered, no new button is checked. The selection
    // itself is kept, but isValid() refuses dollars without a rate and credit without a client, so
    // it cannot be charged.
    for (QAbstractButton* button : _typeButtons->buttons())
        button->setChecked(button->property("paymentType").toString() == _selectedType);
}

QString CheckoutScreen::zeroTotalMessage()
{
    return QStringLiteral("No hay nada que cobrar: el total es $0.00.");
}

// Tells whether the typed payment covers the total, apart from any refusal by the database. It
// relies on _amountToCharge and the snapshot from the last refresh(). An unknown type is not
// valid.
bool CheckoutScreen::isValid() const
{
    const qint64 total = _amountToCharge;
    const QString& type = _selectedType;
    for (const AmountForm& form : amountForms()) {
        if (form.paymentType == type && !refusedAmountIn(form.inputs).isEmpty())
            return false;
    }
    if (type == u"cash") {
        const std::optional<qint64> received = amountIn(_inputs.value(QStringLiteral("cashReceivedInput")));
        return received && *received >= total;
    }
    if (type == u"card")
        return true;
    if (type == u"dollar") {
        const std::optional<qint64> pesos = pesosOf(amountIn(_inputs.value(QStringLiteral("dollarsReceivedInput"))));
        return pesos && *pesos >= total;
    }
    if (type == u"mixed") {
        const qint64 card = amountIn(_inputs.value(QStringLiteral("mixedCardInput"))).value_or(0);
        const qint64 pesos = pesosOf(amountIn(_inputs.value(QStringLiteral("mixedDollarsInput")))).value_or(0);
        const qint64 remaining = total - card - pesos;
        if (remaining < 0)
            return false;
        const std::optional<qint64> cash = amountIn(_inputs.value(QStringLiteral("mixedCashInput")));
        // With nothing left to pay, cash must be blank or zero, since any cash would be handed
        // straight back. Otherwise cash is required and may exceed the rest, and the surplus
        // becomes change.
        if (remaining == 0)
            return !cash || *cash == 0;
        return cash && *cash >= remaining;
    }
    if (type == u"other")
        return !_inputs.value(QStringLiteral("otherLabelInput"))->text().trimmed().isEmpty();
    if (type == u"credit")
        return _snapshot.client.has_value();
    return false;
}

bool CheckoutScreen::isReady() const
{
    return !_refusal && isValid();
}

// Editing the payment lifts a refusal that the payment may have caused. One caused by stock stays,
// because another amount or type does not bring the goods back; only changed ticket lines lift it.
void CheckoutScreen::paymentChanged()
{
    if (_refusal && !_refusal->byLines)
        _refusal.reset();
    refresh();
}

// Goes through paymentChanged(), so that choosing another type also lifts a refusal not caused by
// stock. Text typed in the other forms is kept for when the cashier returns to them. The focus is
// queued until the form has been switched.
void CheckoutScreen::selectType(const QString& type)
{
    _selectedType = type;
    paymentChanged();
    QTimer::singleShot(0, this, &CheckoutScreen::focusMainInput);
}

void CheckoutScreen::step(int delta)
{
    const QStringList offered = offeredTypes();
    qsizetype index = offered.indexOf(_selectedType);
    if (index < 0)
        index = 0; // an unoffered selection counts from the first type
    // Adding the size before the second remainder keeps the index from going negative, as % keeps
    // the sign in C++. From the first of four types, a step of -1 gives (-1 + 4) % 4 = 3, the last
    // one.
    const qsizetype next = ((index + delta) % offered.size() + offered.size()) % offered.size();
    selectType(offered.at(next));
}

// Types without a main input, card and credit, put the focus on the page itself, so that it does
// not stay in a field of a form no longer shown.
void CheckoutScreen::focusMainInput()
{
    static const QHash<QString, QString> mainInputs = {
        {QStringLiteral("cash"), QStringLiteral("cashReceivedInput")},
        {QStringLiteral("dollar"), QStringLiteral("dollarsReceivedInput")},
        {QStringLiteral("mixed"), QStringLiteral("mixedCashInput")},
        {QStringLiteral("other"), QStringLiteral("otherLabelInput")},
    };
    if (QLineEdit* input = _inputs.value(mainInputs.value(_selectedType)))
        input->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// Acts when the focus has gone to no widget at all. The check is repeated one turn of the event
// loop later, since the focus may have settled elsewhere by then, and it leaves the focus alone
// when another page lies on top.
void CheckoutScreen::recoverFocus(QWidget* now)
{
    if (now != nullptr || _closed)
        return;
    QTimer::singleShot(0, this, [this] {
        const RootNavigator* navigator = RootNavigator::of(this);
        const bool onTop = navigator ? navigator->top() == this : isVisible();
        if (QApplication::focusWidget() == nullptr && onTop && isVisible() && !_closed)
            focusMainInput();
    });
}

void CheckoutScreen::closeEvent(QCloseEvent* event)
{
    // While a sale is being stored the page must stay to receive the outcome. Closing it before a
    // sale counts as leaving without a result; after finish() the flag is already set, so no
    // second signal is sent.
    if (_busy && !_closed) {
        event->ignore();
        return;
    }
    if (!_closed) {
        _closed = true;
        Q_EMIT finished(std::nullopt);
    }
    event->accept();
}

void CheckoutScreen::bindKeys()
{
    Q_ASSERT(_services.shortcuts);
    ShortcutRegistry& keys = *_services.shortcuts;
    const auto bind = [&](Qt::Key key, const QString& what, ShortcutRegistry::Handler handler) {
        keys.bind(key, ShortcutScope::Page, this, QStringLiteral("Cobrar: ") + what, std::move(handler));
    };
    // Does nothing while a sale is being stored, for the same reason that closeEvent() refuses to
    // close then.
    bind(Qt::Key_Escape, QStringLiteral("salir sin cobrar"), [this] {
        if (!_busy)
            finish(std::nullopt);
        return true;
    });
    // Runs the same confirm() as the button. A held key that repeats finds _busy set and cannot
    // store the sale a second time.
    bind(Qt::Key_F1, QStringLiteral("cobrar e imprimir"), [this] {
        confirm(true);
        return true;
    });
    bind(Qt::Key_F2, QStringLiteral("cobrar sin ticket"), [this] {
        confirm(false);
        return true;
    });
    bind(Qt::Key_Left, QStringLiteral("tipo de pago anterior"), [this] { return stepOnKeyDown(-1); });
    bind(Qt::Key_Right, QStringLiteral("tipo de pago siguiente"), [this] { return stepOnKeyDown(1); });
}

// Takes one step per key press. Without the repeat check, a held arrow would run through the types
// faster than the cashier can stop it.
bool CheckoutScreen::stepOnKeyDown(int delta)
{
    const QKeyEvent* event = _services.shortcuts->currentEvent();
    if (event && event->isAutoRepeat())
        return false;
    step(delta);
    return true;
}

// Charges the sale as typed, with or without printing. The checks run before anything is marked
// busy, so a payment turned away here leaves the page as it was. The answer comes later, through
// afterStored() or showRefusal().
void CheckoutScreen::confirm(bool withTicket)
{
    if (_busy || _closed)
        return;
    // A refused payment says why: the forms' status lines explain a missing amount; a total of nothing
    // has no form to explain it.
    if (_amountToCharge <= 0) {
        SnackBar::showError(this, zeroTotalMessage());
        return;
    }
    if (!isReady())
        return;
    const QString type = _selectedType;
    const bool mixed = type == u"mixed";
    const std::optional<qint64> usd
        = amountIn(_inputs.value(mixed ? QStringLiteral("mixedDollarsInput") : QStringLiteral("dollarsReceivedInput")));
    std::optional<qint64> cash;
    if (type == u"cash")
        cash = amountIn(_inputs.value(QStringLiteral("cashReceivedInput")));
    else if (mixed)
        cash = amountIn(_inputs.value(QStringLiteral("mixedCashInput")));
    const std::optional<qint64> card = mixed ? amountIn(_inputs.value(QStringLiteral("mixedCardInput"))) : std::nullopt;
    const std::optional<ExchangeRate> pesosPerDollar = rate();
    // The rate goes along only when at least one US cent was typed, so a mixed payment without
    // dollars carries none.
    const std::optional<qint64> rateMillis
        = usd && *usd >= 1 && pesosPerDollar ? std::optional<qint64>(pesosPerDollar->millis()) : std::nullopt;
    // Splits the payment into its parts and can still turn it down after isValid(). That shows a
    // notice without setting _refusal, so the cashier can correct the amounts and try again at
    // once.
    const std::optional<SalePaymentAllocation> allocation
        = SalePaymentAllocation::tryCreate({type, _amountToCharge, cash, card, usd, rateMillis});
    if (!allocation) {
        SnackBar::showError(this, QStringLiteral("Revisa los importes del pago: no cubren el total."));
        return;
    }
    std::optional<QString> label;
    if (type == u"other") {
        label = _inputs.value(QStringLiteral("otherLabelInput"))->text().trimmed();
        if (label->isEmpty())
            return;
    }
    const SalePaymentHandOver parts = allocation->handOver(label);

    CheckoutTicketRequest request;
    request.setPayment(parts);
    request.ticketId = _ticketId;
    request.registerId = _registerId;
    request.deviceId = _services.deviceId;
    request.userId = _services.currentUserId ? _services.currentUserId() : QString();
    // The discount comes from the same refresh() that computed _amountToCharge, so both belong to
    // the same state of the ticket.
    request.discountTotalCents = _discountForCheckout;
    request.autoRounding = _services.autoRounding ? _services.autoRounding() : AutoRoundingConfig {};
    // Tendered amount and change are taken now, from the allocation. The ids are still empty
    // because they exist only once the sale is stored.
    const CheckoutResult result {QString(), parts.tenderedCents, parts.changeCents, QString()};

    // Busy is set before the signal, so a receiver that leads back into confirm() is turned away.
    // refresh() then swaps the buttons for the progress bar.
    setBusy(true);
    Q_EMIT storingSale();
    refresh();
    // The request is captured by value because the work goes on after this function has returned.
    _services.db->run([request](Repositories& r) { return TillCheckout::charge(r, request); })
        .then(this,
              [this, withTicket, result](const TillCheckout& charged) {
                  CheckoutResult stored = result;
                  // The id stays empty when the charge returns no next ticket.
                  stored.nextTicketId = charged.next ? charged.next->id : QString();
                  afterStored(charged.sale, withTicket, stored);
              })
        .orElse(this, [this](const KorvelError& error) { showRefusal(error); });
}

// Printing is only started here and not waited for. It comes before finish(), which may take the
// page off the navigator, while printTicket() still needs window() for its notices.
void CheckoutScreen::afterStored(const Sale& sale, bool withTicket, const CheckoutResult& partial)
{
    CheckoutResult result = partial;
    result.saleId = sale.id;
    if (withTicket)
        printTicket(sale, result);
    finish(result);
}

void CheckoutScreen::printTicket(const Sale& sale, const CheckoutResult& result)
{
    // The sale stands whatever the printer does: the till is free at once and the ticket's outcome comes
    // as a notice in the window, which outlives this page. Settings that cannot be read are such an outcome.
    PrinterSettings settings;
    try {
        settings = _services.printerSettings ? _services.printerSettings() : PrinterSettings {};
    } catch (const KorvelError& error) {
        announceUnprinted(window(), sale.folio, error.message());
        return;
    }
    // Asked for a ticket on a register that prints none (every new shop): the cashier learns why and where
    // to set it, rather than finding no ticket. A notice, not an error: nothing failed, and a failure
    // that follows (the next ticket not opening) is not kept waiting behind it.
    if (!settings.isConfigured() || !settings.enabled) {
        SnackBar::show(window(), unprintedMessage(sale.folio, notPrintingCause(settings)));
        return;
    }
    if (!_services.printSale)
        return;
    // A payment without a tendered amount, such as one by card, prints the amount charged as
    // received, with zero change.
    const SalePrintOptions options {result.tenderedCents.value_or(_amountToCharge), result.changeCents.value_or(0)};
    announcePrintOutcome(window(), sale.folio, _services.printSale(sale.id, options));
}

// Keeps the page open after a failed charge. A lack of stock is told in the error's own words;
// other errors get an introduction saying that the charge did not go through. The current lines
// are stored with the refusal so that the next snapshots can be compared with them. Busy is
// cleared before refresh() so that the buttons come back.
void CheckoutScreen::showRefusal(const KorvelError& error)
{
    setBusy(false);
    const bool byStock = dynamic_cast<const InsufficientInventoryException*>(&error) != nullptr;
    const QString message
        = byStock ? error.message() : QStringLiteral("No se pudo completar el cobro: ") + error.message();
    // A refused sale's reason outlives the snack bar: the page stays for the cashier to mend what caused it.
    _refusal = Refusal {message, byStock, _snapshot.items};
    refresh();
    SnackBar::showError(this, message);
    Q_EMIT saleRefused();
}

// Ends the page once; later calls return at the first check. _closed is set before the signal, so
// a close that follows does not report a second result. A receiver of finished() must not delete
// the page directly, because its members are still used afterwards. The navigator is popped only
// if this page is on top, as pop() would otherwise remove another one.
void CheckoutScreen::finish(const std::optional<CheckoutResult>& result)
{
    if (_closed)
        return;
    _closed = true;
    setBusy(false);
    Q_EMIT finished(result);
    if (RootNavigator* navigator = RootNavigator::of(this); navigator && navigator->top() == this)
        navigator->pop();
    else
        hide();
}

} // namespace korvel
