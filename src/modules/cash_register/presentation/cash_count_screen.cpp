/*
 * Turns typed text into a CashCount and a CashCount back into text, through one of two forms that
 * the constructor picks by mode. The fields are the only state: a text change runs refresh(),
 * which rereads them through currentCount() and updates the errors, subtotals and total. Saving
 * runs the same refresh() first, stops at the first refused field or a refused total, and
 * otherwise emits the count. Widgets of the form that was not built stay null, so the shared steps
 * test the pointer or the mode before using them. Peso amounts are whole cents, while the second
 * currency and its rate are real numbers.
 */
#include "modules/cash_register/presentation/cash_count_screen.h"

#include "korvel_register_shared/count_text.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "korvel_register_shared/quantity_text.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/role_labels.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/select_on_focus.h"

#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

namespace korvel {

namespace {

/** An amount as the fields show it: empty for 0, else pesos with two decimals and no grouping. */
QString amountFieldText(qint64 cents)
{
    if (cents == 0)
        return {};
    // 150000 cents become "1500.00" and 5 cents "0.05". Leaving out the grouping gives the same
    // plain text that a cashier would type.
    return QString::number(static_cast<double>(cents) / 100.0, 'f', 2);
}

/** A typed quantity: the trimmed text as a whole number, or nothing. */
std::optional<qint64> wholeNumber(const QString& text)
{
    return CountText::read(text);
}

/**
 * Why a typed amount cannot be counted, as every money field says it; a count is never below zero. A drawer may
 * hold more than the largest amount that may be typed elsewhere: up to @p largest is read.
 */
QString countedMoneyError(const QString& text, qint64 largest)
{
    return EntryBounds::amountRefusal(text, AmountSign::NotNegative, largest);
}

/** The typed amount, or 0 for text its field refuses (which says why under it and is never saved). */
qint64 countedCents(const QLineEdit* field, qint64 largest)
{
    // Refused text and a typed 0 give the same result, so a caller cannot tell them apart by the
    // value. That is why save() looks at the error labels before it uses the count.
    return field ? EntryBounds::readAmount(field->text(), AmountSign::NotNegative, largest).value_or(0) : 0;
}

/** The amount counted in the second currency: money text like any other, kept as a real number of that currency. */
std::optional<double> secondaryAmount(const QString& text)
{
    // No limit is passed, so the drawer's own largest total has no say over this field. A typed
    // 20.50 is read as 2050 cents and kept as 20.5.
    const std::optional<qint64> cents = EntryBounds::readAmount(text, AmountSign::NotNegative);
    return cents ? std::optional(double(*cents) / 100.0) : std::nullopt;
}

QString secondaryAmountError(const QString& text)
{
    return EntryBounds::amountRefusal(text, AmountSign::NotNegative);
}

/** Pesos per unit of the second currency: a quantity as every quantity is read, 0 or more. */
std::optional<double> exchangeRate(const QString& text)
{
    const std::optional<double> rate = QuantityText::read(text);
    return rate && *rate >= 0 ? rate : std::nullopt;
}

QString exchangeRateError(const QString& text)
{
    // The reader's own refusal comes first, so the message about negatives is left for text it
    // does not refuse but exchangeRate() still drops, such as -1. Blank text gives no rate either,
    // yet is no error.
    if (const QString refusal = QuantityText::refusal(text); !refusal.isEmpty())
        return refusal;
    return exchangeRate(text) || text.trimmed().isEmpty() ? QString()
                                                          : QStringLiteral("El tipo de cambio no puede ser negativo.");
}

/** True for cents that a count may hold: an accepted amount, or anything from 0 up to @p largest. */
bool countable(qint64 cents, qint64 largest)
{
    // The second test matters when the drawer is expected to hold more than the usual maximum.
    // With @p largest 5000 cents above that maximum, a total 5000 over it can still be saved, but
    // one 5001 over cannot.
    return EntryBounds::isAcceptedAmount(cents) || (cents >= 0 && cents <= largest);
}

/**
 * Why @p count cannot be saved: a total that does not fit, or one past the largest amount and past
 * @p largest; empty when it can.
 */
QString countRefusal(const CashCount& count, qint64 largest)
{
    // The fit is settled before totalCents() is asked for, because a count whose sums do not fit
    // has no total to compare with the limit.
    if (!count.totalsFit())
        return CashCount::tooLargeMessage();
    return countable(count.totalCents(), largest) ? QString() : EntryBounds::tooLargeAmountMessage();
}

QLineEdit* amountField(const QString& objectName)
{
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    // The hint only shapes an on-screen keyboard and rejects nothing. Letters can still arrive in
    // the field, so the readers and error checks have to deal with any text.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The last count comes prefilled: what the cashier types replaces it.
    SelectOnFocus::install(field);
    return field;
}

} // namespace

// @p options is moved into _options, so the value lists are taken from the member and not from the
// parameter. This relies on _options being declared before _bills and _coins in the class, since
// members are initialised in that order.
CashCountScreen::CashCountScreen(Options options, QWidget* parent)
    : QWidget(parent)
    , _options(std::move(options))
    , _bills(_options.billValues.value_or(CashCount::defaultBillsCents()))
    , _coins(_options.coinValues.value_or(CashCount::defaultCoinsCents()))
{
    setObjectName(QStringLiteral("cashCountScreen"));
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(_options.title);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setProperty("role", QStringLiteral("heading"));
    outer->addWidget(title);

    QScrollArea* scroll = scrollingPage();
    auto* body = new QWidget;
    body->setMaximumWidth(560);
    auto* layout = new QVBoxLayout(body);
    // The label has to be settled before the form is built, because the heading of the second
    // currency is made from it. A missing or empty label in the initial count keeps the default.
    if (_options.initial && _options.initial->secondaryCurrencyLabel
        && !_options.initial->secondaryCurrencyLabel->isEmpty())
        _secondaryLabel = *_options.initial->secondaryCurrencyLabel;
    if (isSimple())
        buildSimpleForm(layout);
    else
        buildAdvancedForm(layout);

    // The total of the current count, always.
    auto* banner = new QFrame;
    banner->setObjectName(QStringLiteral("totalBanner"));
    banner->setStyleSheet(
        QStringLiteral("#totalBanner { border: 1px solid palette(highlight); border-radius: 12px; }"));
    auto* bannerLayout = new QVBoxLayout(banner);
    bannerLayout->addWidget(new QLabel(QStringLiteral("Total contado")));
    _total = new QLabel;
    _total->setObjectName(QStringLiteral("totalLabel"));
    _total->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 800; color: palette(highlight);"));
    bannerLayout->addWidget(_total);
    layout->addWidget(banner);
    _countError = new FieldErrorLabel(QStringLiteral("countErrorLabel"));
    layout->addWidget(_countError);

    auto* save = new QPushButton(QStringLiteral("Guardar conteo"));
    save->setObjectName(QStringLiteral("saveCountButton"));
    // In a dialog a push button is auto-default unless told otherwise, and Enter in a quantity
    // field could then press it and save a count that is only half typed.
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &CashCountScreen::save);
    // Enter in the total moves on to the button, where a second Enter saves.
    if (_simpleTotal)
        connect(_simpleTotal, &QLineEdit::returnPressed, save, [save] { save->setFocus(Qt::TabFocusReason); });
    layout->addWidget(save);
    layout->addStretch();

    auto* centring = new QWidget;
    auto* centringLayout = new QHBoxLayout(centring);
    centringLayout->addStretch();
    // The body has the only stretch factor, so it takes the width first and stops at its maximum
    // of 560. The stretches on both sides share what is left, which keeps it centred in a wide
    // window.
    centringLayout->addWidget(body, 1);
    centringLayout->addStretch();
    scroll->setWidget(centring);
    outer->addWidget(scroll);

    // Filling comes after every label exists, since each changed text runs refresh(), which writes
    // to _total and _countError. The call that follows covers an empty start, where no text has
    // changed.
    if (_options.initial)
        fillFrom(*_options.initial);
    refresh();
}

QList<qint64> CashCountScreen::allValues() const
{
    // Bills come before coins, in the order the caller gave. Both the path of the Enter key and
    // the lines of the saved count follow this order.
    return _bills + _coins;
}

void CashCountScreen::buildSimpleForm(QVBoxLayout* layout)
{
    layout->addWidget(mutedLabel(QStringLiteral("Captura el monto total contado en caja.")));
    layout->addWidget(new QLabel(QStringLiteral("Total contado")));
    _simpleTotal = amountField(QStringLiteral("simpleTotalLineEdit"));
    _simpleTotal->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 700;"));
    connect(_simpleTotal, &QLineEdit::textChanged, this, &CashCountScreen::refresh);
    layout->addWidget(_simpleTotal);
    // The check is kept in _amountChecks and runs long after this method has returned, so it holds
    // its own copy of the limit.
    layout->addWidget(checkAmount(_simpleTotal, [largest = _options.largestTotalCents](const QString& text) {
        return countedMoneyError(text, largest);
    }));
    // showEvent() gives the focus to whatever proxy the built form sets.
    setFocusProxy(_simpleTotal);
}

void CashCountScreen::buildAdvancedForm(QVBoxLayout* layout)
{
    layout->addWidget(headingLabel(QStringLiteral("Billetes")));
    for (qint64 value : _bills)
        addDenominationRow(layout, value);
    layout->addWidget(headingLabel(QStringLiteral("Monedas")));
    for (qint64 value : _coins)
        addDenominationRow(layout, value);

    auto* subtotalRow = new QHBoxLayout;
    subtotalRow->addWidget(new QLabel(QStringLiteral("Subtotal billetes y monedas")));
    subtotalRow->addStretch();
    _denominationsTotal = new QLabel;
    _denominationsTotal->setObjectName(QStringLiteral("denominationsTotalLabel"));
    subtotalRow->addWidget(_denominationsTotal);
    layout->addLayout(subtotalRow);

    layout->addWidget(headingLabel(BagsLabel.toString()));
    layout->addWidget(
        mutedLabel(QStringLiteral("Captura el total global de bolsas o dinero ya contado, no bolsa por bolsa.")));
    layout->addWidget(new QLabel(QStringLiteral("Total en bolsas / contado")));
    _bags = amountField(QStringLiteral("bagsLineEdit"));
    connect(_bags, &QLineEdit::textChanged, this, &CashCountScreen::refresh);
    layout->addWidget(_bags);
    layout->addWidget(checkAmount(_bags, [largest = _options.largestTotalCents](const QString& text) {
        return countedMoneyError(text, largest);
    }));
    _bagsTotal = mutedLabel(QString());
    layout->addWidget(_bagsTotal);

    if (_options.offerSecondCurrency) {
        layout->addWidget(headingLabel(_secondaryLabel));
        auto* grid = new QGridLayout;
        grid->addWidget(new QLabel(QStringLiteral("Cantidad")), 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("Tipo de cambio")), 0, 1);
        _secondaryAmount = amountField(QStringLiteral("secondaryAmountLineEdit"));
        _exchangeRate = amountField(QStringLiteral("exchangeRateLineEdit"));
        grid->addWidget(_secondaryAmount, 1, 0);
        grid->addWidget(_exchangeRate, 1, 1);
        grid->addWidget(checkAmount(_secondaryAmount, secondaryAmountError), 2, 0);
        grid->addWidget(checkAmount(_exchangeRate, exchangeRateError), 2, 1);
        // The rate is written before textChanged is connected below. The other way round,
        // refresh() would run while the total and its error label are still null.
        if (_options.settingsExchangeRate) {
            _exchangeRate->setText(shortestRealText(*_options.settingsExchangeRate));
            _exchangeRate->setEnabled(false);
            grid->addWidget(mutedLabel(QStringLiteral("Tomado de Ajustes")), 3, 1);
        }
        layout->addLayout(grid);
        connect(_secondaryAmount, &QLineEdit::textChanged, this, &CashCountScreen::refresh);
        connect(_exchangeRate, &QLineEdit::textChanged, this, &CashCountScreen::refresh);
        _converted = mutedLabel(QString());
        layout->addWidget(_converted);
    }

    // Enter leads from the bags to the second currency. Where none is offered the pointer is null
    // and the focus stays where it is.
    connect(_bags, &QLineEdit::returnPressed, this, [this] {
        if (_secondaryAmount)
            _secondaryAmount->setFocus();
    });
    const QList<qint64> values = allValues();
    // A caller may pass empty lists, which are kept as given and not replaced by the defaults.
    // With no row to start on, the bags field takes the focus.
    if (!values.isEmpty())
        setFocusProxy(_quantities.value(values.first()));
    else
        setFocusProxy(_bags);
}

void CashCountScreen::addDenominationRow(QVBoxLayout* layout, qint64 valueCents)
{
    auto* row = new QHBoxLayout;
    auto* face = new QLabel(Money::format(valueCents));
    face->setMinimumWidth(110);
    row->addWidget(face);
    row->addWidget(new QLabel(QStringLiteral("×")));
    auto* quantity = new QLineEdit;
    quantity->setObjectName(QStringLiteral("quantityLineEdit_%1").arg(valueCents));
    quantity->setPlaceholderText(QStringLiteral("0"));
    quantity->setAlignment(Qt::AlignCenter);
    quantity->setMaximumWidth(100);
    quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    // No drawer holds more pieces of one value; longer numbers are typing slips.
    quantity->setMaxLength(int(QString::number(DenominationCount::MaximumQuantity).size()));
    row->addWidget(quantity);
    row->addStretch();
    auto* subtotal = new QLabel;
    subtotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(subtotal);
    layout->addLayout(row);
    // The face value in cents is the key for the row's field and its subtotal; currentCount(),
    // refresh(), fillFrom() and focusAfter() all find the row by it.
    _quantities.insert(valueCents, quantity);
    _rowTotals.insert(valueCents, subtotal);
    connect(quantity, &QLineEdit::textChanged, this, &CashCountScreen::refresh);
    connect(quantity, &QLineEdit::returnPressed, this, [this, valueCents] { focusAfter(valueCents); });
}

void CashCountScreen::focusAfter(qint64 valueCents)
{
    const QList<qint64> values = allValues();
    const qsizetype at = values.indexOf(valueCents);
    // With values 50000, 20000 and 1000, Enter at 20000 (index 1) moves to 1000, and Enter at 1000
    // (index 2) finds no next row and goes to the bags. A value outside the list has index -1 and
    // goes there too.
    if (at >= 0 && at + 1 < values.size())
        _quantities.value(values[at + 1])->setFocus();
    else
        _bags->setFocus();
}

// Only registers the check; refresh() runs it. The label has no parent until the caller adds it to
// a layout. The order of these calls is also the order in which save() looks for the first refused
// field.
FieldErrorLabel* CashCountScreen::checkAmount(QLineEdit* field, std::function<QString(const QString&)> errorOf)
{
    auto* error = new FieldErrorLabel(field->objectName() + QStringLiteral("Error"));
    _amountChecks.append({field, std::move(errorOf), error});
    return error;
}

void CashCountScreen::fillFrom(const CashCount& count)
{
    if (_simpleTotal)
        _simpleTotal->setText(amountFieldText(count.simpleTotalCents));
    for (const DenominationCount& line : count.denominations) {
        // The map answers null for a value that has no row on this screen, and such a line is
        // passed over.
        if (QLineEdit* field = _quantities.value(line.valueCents))
            field->setText(QString::number(line.quantity));
    }
    // The form has a single field for bags, so whatever bags the count lists come back as one
    // amount, and are saved again as one entry under BagsLabel.
    if (_bags)
        _bags->setText(amountFieldText(count.bagsCents()));
    if (_secondaryAmount && count.secondaryAmount)
        _secondaryAmount->setText(shortestRealText(*count.secondaryAmount));
    if (_exchangeRate && count.secondaryExchangeRate)
        _exchangeRate->setText(shortestRealText(*count.secondaryExchangeRate));
}

CashCount CashCountScreen::currentCount() const
{
    CashCount count;
    // A simple count leaves here with just its total set. Its mode stays as CashCount starts it,
    // and the fields read further down do not exist in this form.
    if (isSimple()) {
        count.simpleTotalCents = countedCents(_simpleTotal, _options.largestTotalCents);
        return count;
    }
    count.mode = _options.mode;
    for (qint64 value : allValues()) {
        const QLineEdit* field = _quantities.value(value);
        const std::optional<qint64> quantity = field ? wholeNumber(field->text()) : std::nullopt;
        // Blank, unreadable and zero rows add no line, so the count lists only values with at
        // least one piece.
        if (quantity && *quantity > 0)
            count.denominations.append({value, *quantity});
    }
    if (const qint64 bags = countedCents(_bags, _options.largestTotalCents); bags != 0)
        count.bags.append({BagsLabel.toString(), bags});
    // The two fields are used without a null test because buildAdvancedForm() creates them under
    // this same option. Text that cannot be read leaves the amount or the rate without a value
    // rather than at 0.
    if (_options.offerSecondCurrency) {
        count.secondaryCurrencyLabel = _secondaryLabel.trimmed();
        count.secondaryAmount = secondaryAmount(_secondaryAmount->text());
        count.secondaryExchangeRate = exchangeRate(_exchangeRate->text());
    }
    return count;
}

void CashCountScreen::refresh()
{
    bool fieldRefuses = false;
    // The loop goes through all the checks even after one has refused, because each label must be
    // set or cleared for the current text. Blank text is never an error.
    for (const AmountCheck& check : std::as_const(_amountChecks)) {
        const QString text = check.field->text();
        check.error->setMessage(text.trimmed().isEmpty() ? QString() : check.errorOf(text));
        fieldRefuses = fieldRefuses || !check.error->text().isEmpty();
    }
    const CashCount count = currentCount();
    // Only a count whose sums fit has figures to show; the others show the refusal instead. A field that
    // says why it is refused is not said again for the total.
    const bool fits = count.totalsFit();
    _countError->setMessage(fieldRefuses ? QString() : countRefusal(count, _options.largestTotalCents));
    _total->setText(fits && !fieldRefuses ? Money::format(count.totalCents()) : QStringLiteral("—"));
    if (isSimple())
        return;
    for (auto it = _quantities.cbegin(); it != _quantities.cend(); ++it) {
        // Three pieces of 20000 give 60000 cents. A blank or unreadable quantity counts as 0
        // pieces, and a product without a result is handled like 0: both show a muted dash.
        const std::optional<qint64> rowCents
            = DenominationCount {it.key(), wholeNumber(it.value()->text()).value_or(0)}.subtotalCents();
        QLabel* subtotal = _rowTotals.value(it.key());
        const bool counted = rowCents && *rowCents >= 1;
        subtotal->setText(counted ? Money::format(*rowCents) : QStringLiteral("—"));
        subtotal->setProperty("role", counted ? QString() : QStringLiteral("muted"));
        subtotal->setStyleSheet(counted ? QStringLiteral("color: palette(highlight); font-weight: 700;") : QString());
    }
    // This figure depends only on the sums fitting. A refused bags amount is read as 0, so the
    // subtotal stays visible while the grand total shows a dash.
    _denominationsTotal->setText(fits ? Money::format(count.denominationsCents()) : QStringLiteral("—"));
    const qint64 bags = fits ? count.bagsCents() : 0;
    _bagsTotal->setText(bags > 0 ? QStringLiteral("Total bolsas: ") + Money::format(bags) : QString());
    _bagsTotal->setVisible(bags > 0);
    if (_converted) {
        // The converted amount is asked for only when the sums fit. At 0, for example with no
        // amount typed, the line is hidden instead of showing an equivalent of nothing.
        const qint64 converted = fits ? count.secondaryConvertedCents() : 0;
        _converted->setText(converted > 0 ? QStringLiteral("Equivale a ") + Money::format(converted) : QString());
        _converted->setVisible(converted > 0);
    }
}

void CashCountScreen::save()
{
    // The labels read below must match the text as it is now, so they are brought up to date
    // first.
    refresh();
    // What was typed stays for the cashier to correct; nothing is saved as 0 behind their back.
    for (const AmountCheck& check : std::as_const(_amountChecks)) {
        if (!check.error->text().isEmpty()) {
            check.field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    const CashCount count = currentCount();
    // Catches what no single field can show: amounts that are each accepted but add up past the
    // limit. refresh() has already put the reason under the total.
    if (!countRefusal(count, _options.largestTotalCents).isEmpty())
        return;
    Q_EMIT saved(count);
}

void CashCountScreen::showEvent(QShowEvent* event)
{
    // Each time the screen is shown, typing starts again at the first field of the form.
    QWidget::showEvent(event);
    if (QWidget* first = focusProxy())
        first->setFocus();
}

} // namespace korvel
