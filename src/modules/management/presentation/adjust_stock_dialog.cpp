/*
 * Receives, removes or counts the stock of one product in a modal form and writes the result to
 * the database. The mode, the user's permissions and the weighted cost settings decide which
 * fields show, so a change in any of them ends in refreshForm(). apply() checks the fields; a
 * count then goes straight to applyExact(), while a receipt or removal may first pass through the
 * large quantity question, and a receipt through the cost drop question, before write(). While the
 * apply button is busy, neither a second write nor closing the dialog is let through.
 */
#include "modules/management/presentation/adjust_stock_dialog.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "korvel_register_shared/quantity_text.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "modules/management/application/stock_quantity_texts.h"
#include "modules/management/presentation/cost_drop_question.h"
#include "modules/products/application/acting_permission.h"
#include "modules/products/application/product_form_fields.h"
#include "repositories/catalog_watches.h"
#include "repositories/inventory_movement_types.h"
#include "repositories/inventory_repository.h"
#include "repositories/pricing_settings_repository.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/current_user_state.h"
#include "services/pricing_settings_controllers.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/mouse_only_confirm_dialog.h"
#include "shared/widgets/snack_bar.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace korvel {

namespace {

// The first three keys are checked twice: by mayApply() to show and allow a mode, and again inside
// the database work just before the stock is written.
const QString receivePermission = QStringLiteral("receive_inventory");
const QString adjustPermission = QStringLiteral("inventory_adjustments");
const QString exactPermission = QStringLiteral("set_exact_inventory");
const QString pricesPermission = QStringLiteral("change_prices");
/** Beyond this the form scrolls (small screens). */
constexpr int MaximumFormHeight = 600;

/** A mode's segment: Tab reaches it and Space chooses it; @p text marks its Alt key with "&". */
QPushButton* segment(const QString& text, const QString& name, QButtonGroup* group)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setCheckable(true);
    // Inside a dialog a push button is auto-default unless told otherwise, and Enter could then
    // press it.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    // The letter after "&" is the Alt key, so "&Quitar" gives "Alt+Q". The text must hold an "&"
    // with a letter behind it.
    button->setToolTip(QStringLiteral("Alt+") + text.at(text.indexOf(QLatin1Char('&')) + 1));
    button->setProperty("segment", true);
    group->addButton(button);
    return button;
}

QLineEdit* field(const QString& name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
}

/** Keeps "Cancelar" disabled exactly while "Aplicar" is busy. */
class FollowBusy : public QObject
{
public:
    // The busy button is the parent, so this filter lives as long as the button and is deleted
    // with it; the caller need not keep a pointer.
    FollowBusy(BusyButton* busy, QPushButton* follower)
        : QObject(busy)
        , _busy(busy)
        , _follower(follower)
    {
        busy->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A change of the enabled state is only the cue. What counts is isBusy(), so a button
        // disabled for another reason leaves the follower usable.
        if (watched == _busy && event->type() == QEvent::EnabledChange)
            _follower->setEnabled(!_busy->isBusy());
        return QObject::eventFilter(watched, event);
    }

private:
    BusyButton* _busy;
    QPushButton* _follower;
};

} // namespace

// Builds the form, connects it, starts the reads and only then settles mode and visibility. The
// fields get their first texts before any signal is connected, so filling them in neither suggests
// a cost nor refreshes the preview.
AdjustStockDialog::AdjustStockDialog(AppServices& services, const Product& product, QWidget* parent)
    : QDialog(parent)
    , _services(services)
    , _product(product)
    , _stockLine(new QLabel)
    , _quantityLabel(new QLabel)
    , _quantity(field(QStringLiteral("adjustQuantityLineEdit")))
    , _quantityError(new FieldErrorLabel(QStringLiteral("adjustQuantityError")))
    , _costLabel(new QLabel)
    , _cost(field(QStringLiteral("adjustCostLineEdit")))
    , _salePriceLabel(new QLabel(QStringLiteral("Precio venta")))
    , _salePrice(field(QStringLiteral("adjustSalePriceLineEdit")))
    , _salePriceError(new FieldErrorLabel(QStringLiteral("adjustSalePriceError")))
    , _costError(new FieldErrorLabel(QStringLiteral("adjustCostError")))
    , _preview(new QLabel)
    , _reason(field(QStringLiteral("adjustReasonLineEdit")))
    , _cancel(new QPushButton(QStringLiteral("Cancelar")))
    , _apply(new BusyButton(QStringLiteral("Aplicar")))
{
    setObjectName(QStringLiteral("adjustStockDialog"));
    const QString title = ProductDisplayName::displayName(product);
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(520);

    // The labels and fields were created without a parent. They get one by joining this widget's
    // layout, and the scroll area takes over the widget itself further down.
    auto* content = new QWidget;
    auto* form = new QVBoxLayout(content);
    auto* heading = new QLabel(title);
    heading->setProperty("role", QStringLiteral("heading"));
    heading->setWordWrap(true);
    form->addWidget(heading);
    _stockLine->setObjectName(QStringLiteral("adjustStockLine"));
    form->addWidget(_stockLine);

    auto* group = new QButtonGroup(this);
    _addSegment = segment(QStringLiteral("&Agregar"), QStringLiteral("addSegment"), group);
    _removeSegment = segment(QStringLiteral("&Quitar"), QStringLiteral("removeSegment"), group);
    _exactSegment = segment(QStringLiteral("&Fijar Fijo"), QStringLiteral("exactSegment"), group);
    auto* segments = new QHBoxLayout;
    for (QPushButton* button : {_addSegment, _removeSegment, _exactSegment})
        segments->addWidget(button);
    form->addLayout(segments);
    // Listening to clicked rather than toggled matters: refreshForm() calls setChecked() on these
    // buttons, which emits no clicked and so does not lead back into setMode().
    connect(_addSegment, &QPushButton::clicked, this, [this] { setMode(Mode::Add); });
    connect(_removeSegment, &QPushButton::clicked, this, [this] { setMode(Mode::Remove); });
    connect(_exactSegment, &QPushButton::clicked, this, [this] { setMode(Mode::SetExact); });

    _cost->setText(ProductFormFields::writeMoney(product.costPriceCents));
    _salePrice->setText(ProductFormFields::writeMoney(product.salePriceCents));
    _preview->setObjectName(QStringLiteral("adjustPreview"));
    _preview->setProperty("role", QStringLiteral("muted"));
    _preview->setWordWrap(true);
    _reason->setObjectName(QStringLiteral("adjustReasonLineEdit"));
    // The order here is the order on screen and the one Enter follows in focusNextAfter(). Each
    // field gets its error label right below it.
    const std::initializer_list<std::pair<QLabel*, QLineEdit*>> rows {
        {_quantityLabel, _quantity}, {_costLabel, _cost}, {_salePriceLabel, _salePrice}};
    for (const auto& [label, edit] : rows) {
        label->setBuddy(edit);
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        form->addWidget(label);
        form->addWidget(edit);
        if (edit == _quantity)
            form->addWidget(_quantityError);
        if (edit == _cost)
            form->addWidget(_costError);
        if (edit == _salePrice)
            form->addWidget(_salePriceError);
    }
    form->addWidget(_preview);
    auto* reasonLabel = new QLabel(QStringLiteral("Motivo (opcional)"));
    reasonLabel->setBuddy(_reason);
    form->addWidget(reasonLabel);
    form->addWidget(_reason);
    form->addStretch(1);

    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidget(content);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_scroll, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel->setObjectName(QStringLiteral("adjustCancelButton"));
    // Neither button may react to Enter by itself: Enter walks through the fields and applies only
    // from the reason.
    _cancel->setAutoDefault(false);
    _apply->setObjectName(QStringLiteral("adjustApplyButton"));
    _apply->setAutoDefault(false);
    actions->addWidget(_cancel);
    actions->addWidget(_apply);
    layout->addLayout(actions);
    new FollowBusy(_apply, _cancel);

    connect(_cancel, &QPushButton::clicked, this, &AdjustStockDialog::reject);
    connect(_apply, &QPushButton::clicked, this, &AdjustStockDialog::apply);
    for (QLineEdit* edit : {_quantity, _cost, _salePrice})
        connect(edit, &QLineEdit::textChanged, this, &AdjustStockDialog::refreshPreview);
    // A refusal under a field goes once the field is edited.
    for (const auto& [edit, error] : {std::pair {_quantity, _quantityError}, std::pair {_cost, _costError},
                                      std::pair {_salePrice, _salePriceError}}) {
        connect(edit, &QLineEdit::textEdited, error, [this, error = error] {
            // With no refusal showing there is nothing to clear, and the dialog is not measured
            // and resized again at each keystroke.
            if (error->isHidden())
                return;
            error->setMessage({});
            fitForm();
        });
    }
    connect(_salePrice, &QLineEdit::textEdited, this, &AdjustStockDialog::applyCostFromSalePrice);
    connect(_salePrice, &QLineEdit::textChanged, this, &AdjustStockDialog::onSalePriceChanged);
    for (QLineEdit* edit : {_quantity, _cost, _salePrice})
        connect(edit, &QLineEdit::returnPressed, this, [this, edit] { focusNextAfter(edit); });
    connect(_reason, &QLineEdit::returnPressed, this, &AdjustStockDialog::apply);

    connect(&services.currentUser(), &CurrentUserState::changed, this, &AdjustStockDialog::refreshPermissions);
    // The business profile and the weighted inventory settings both feed weightedCostApplies(), so
    // a change while the dialog is open can show or hide the sale price and rename the cost field.
    connect(&services.businessProfile(), &BusinessProfileState::changed, this, &AdjustStockDialog::refreshForm);
    connect(&services.weightedInventorySettingsController(), &SettingsController::changed, this,
            &AdjustStockDialog::refreshForm);
    productQuantityProvider(
        services.db(), this, product.id,
        [this](const double& stock) {
            _stock = stock;
            refreshStockLine();
            refreshPreview();
        },
        [this](const KorvelError&) {
            // After a failed read the last known stock is dropped, so the stock line shows "—"
            // instead of a number that may no longer hold.
            _stock.reset();
            refreshStockLine();
        });
    // A member of a family that sets its price receives at the family's price: known before Apply.
    services.db()
        .run([product](Repositories& r) { return r.products().priceSetterName(product); })
        .then(this, [this](const std::optional<QString>& family) { _priceSetter = family; });
    // The default margin is read once, when the dialog opens.
    _defaultMarginPercent = services.pricingSettingsRepository().loadDefaultMarginPercent();

    refreshStockLine();
    // Picks a mode the user may apply and, through refreshForm(), sets visibility, preview and
    // height. The focus is set after that, when the form has its final shape.
    refreshPermissions();
    _quantity->setFocus(Qt::OtherFocusReason);
}

bool AdjustStockDialog::can(const QString& permission) const
{
    return _services.currentUser().currentUserCan(permission);
}

// The one rule for who may use a mode. It decides which segments show, which mode is picked, and
// whether apply() and write() go on.
bool AdjustStockDialog::mayApply(Mode mode) const
{
    switch (mode) {
    case Mode::Add:
        return can(receivePermission);
    case Mode::Remove:
        return can(adjustPermission);
    case Mode::SetExact:
        return can(adjustPermission) && can(exactPermission);
    }
    return false;
}

// Both must hold: the module is active in the business profile, and its settings cover this
// product's category.
bool AdjustStockDialog::weightedCostApplies() const
{
    return _services.businessProfile().moduleActive(ModuleKey::weightedInventory)
        && _services.weightedInventorySettingsController().state().appliesTo(_product.categoryId);
}

// Under weighted cost the sale price is not typed here, so the field stays hidden even from a user
// who may change prices.
bool AdjustStockDialog::salePriceShown() const
{
    return !weightedCostApplies() && can(pricesPermission);
}

void AdjustStockDialog::refreshPermissions()
{
    _addSegment->setVisible(mayApply(Mode::Add));
    _removeSegment->setVisible(mayApply(Mode::Remove));
    // Counting needs both rights, as applying it does: offering it to others would do nothing.
    _exactSegment->setVisible(mayApply(Mode::SetExact));
    // A mode the user has no right to gives way to the first allowed one in segment order. A user
    // holding only "inventory_adjustments" thus goes from Add to Remove. If none is allowed the
    // mode stays as it is, and apply() returns at once.
    if (!mayApply(_mode)) {
        for (Mode mode : {Mode::Add, Mode::Remove, Mode::SetExact}) {
            if (mayApply(mode)) {
                _mode = mode;
                break;
            }
        }
    }
    refreshForm();
}

void AdjustStockDialog::setMode(Mode mode)
{
    _mode = mode;
    // What one mode refused may suit another.
    _quantityError->setMessage({});
    refreshForm();
    // Choosing a mode (a click, Space on its segment or its Alt key) leaves the hands ready to type the quantity.
    _quantity->setFocus(Qt::OtherFocusReason);
    _quantity->selectAll();
}

void AdjustStockDialog::refreshForm()
{
    // The mode can also change without a click, in refreshPermissions(), so the segments are set
    // from it here. The group is exclusive: checking one button unchecks the others.
    _addSegment->setChecked(_mode == Mode::Add);
    _removeSegment->setChecked(_mode == Mode::Remove);
    _exactSegment->setChecked(_mode == Mode::SetExact);
    const bool adding = _mode == Mode::Add;
    const bool weighted = weightedCostApplies();
    switch (_mode) {
    case Mode::Add:
        _quantityLabel->setText(QStringLiteral("Agregar"));
        break;
    case Mode::Remove:
        _quantityLabel->setText(QStringLiteral("Quitar"));
        break;
    case Mode::SetExact:
        _quantityLabel->setText(QStringLiteral("Existencia contada"));
        break;
    }
    _costLabel->setText(weighted ? QStringLiteral("Precio compra nuevo") : QStringLiteral("Precio costo"));
    for (QWidget* widget :
         {static_cast<QWidget*>(_costLabel), static_cast<QWidget*>(_cost), static_cast<QWidget*>(_preview)})
        widget->setVisible(adding);
    // The cost field is hidden outside Add, and a refusal left under it would refer to a field
    // nobody can see.
    if (!adding)
        _costError->setMessage({});
    _salePriceLabel->setVisible(adding && salePriceShown());
    _salePrice->setVisible(adding && salePriceShown());
    refreshPreview();
    fitForm();
}

void AdjustStockDialog::fitForm()
{
    if (_scroll == nullptr)
        return;
    // Tall enough for every field of this mode, so Enter never walks into a field scrolled out of sight,
    // and no taller: the fields another mode shows must not leave their room behind.
    // The scroll area remembers its content's old size until its next layout pass, so its height is set
    // outright rather than left to its size hint.
    QWidget* content = _scroll->widget();
    content->layout()->invalidate();
    // Content 450 pixels high gets 450; content 720 pixels high gets 600 and scrolls.
    _scroll->setFixedHeight(std::min(content->sizeHint().height(), MaximumFormHeight));
    // Activated at once, so the dialog's minimum height is the new one before it shrinks to it.
    layout()->invalidate();
    layout()->activate();
    resize(width(), sizeHint().height());
}

void AdjustStockDialog::refreshStockLine()
{
    // The dash stands for an unknown stock: before the first reading arrives or after one has
    // failed. It is not the same as zero.
    _stockLine->setText(QStringLiteral("Hay ") + (_stock ? formatQuantityValue(*_stock) : QStringLiteral("—"))
                        + QStringLiteral(" en este momento."));
}

void AdjustStockDialog::refreshPreview()
{
    // The preview is visible only in Add, and setMode() comes back here through refreshForm(), so
    // it is up to date when it shows again.
    if (_mode != Mode::Add)
        return;
    // While the quantity is empty or unreadable it counts as 0, so the preview always has a number
    // to show. With a stock of 4 and 3 typed it announces 3 received and 7 left.
    const double quantity = QuantityText::read(_quantity->text()).value_or(0.0);
    const double stock = _stock.value_or(0.0);
    const std::optional<qint64> typedCost = ProductFormFields::readMoney(_cost->text());
    const std::optional<qint64> typedSale = ProductFormFields::readMoney(_salePrice->text());
    std::optional<qint64> projectedCost;
    // Under weighted cost the preview shows the cost the product would end up with, not the
    // purchase price typed. It works from the stock the dialog knows; write() reads the stock
    // again for the real figure.
    if (weightedCostApplies() && typedCost)
        projectedCost = weightedCostPriceCents(_product.costPriceCents, *typedCost, stock, quantity);
    const std::optional<qint64> cost = projectedCost ? projectedCost : typedCost;
    // Along with a projected cost, a sale price that does not read falls back to the product's
    // own, as it does in write(). Otherwise a missing amount shows as "sin cambio".
    const std::optional<qint64> sale
        = projectedCost ? std::optional<qint64>(typedSale.value_or(_product.salePriceCents)) : typedSale;
    const auto money
        = [](std::optional<qint64> cents) { return cents ? Money::format(*cents) : QStringLiteral("sin cambio"); };
    _preview->setText(
        QStringLiteral("Se recibirán %1. Quedarán %2. Costo %3 · Venta %4.")
            .arg(formatQuantityValue(quantity), formatQuantityValue(stock + quantity), money(cost), money(sale)));
}

void AdjustStockDialog::onSalePriceChanged()
{
    // The textEdited signal covers typing only, while textChanged also reports texts set by code.
    // Requiring the focus keeps a text set while the person is in another field from suggesting a
    // cost.
    if (_salePrice->hasFocus() && !_syncing)
        applyCostFromSalePrice();
}

void AdjustStockDialog::applyCostFromSalePrice()
{
    // A cost in the field is the person's own: never overwritten.
    if (ProductFormFields::readMoney(_cost->text()).value_or(0) >= 1)
        return;
    // The pricing method and the stepped margins are taken from their current state at each call;
    // only the default margin comes from the value read when the dialog opened.
    PriceSuggestionRules rules;
    rules.method = _services.pricingMethodController().state();
    rules.stepped = _services.steppedMarginConfigController().state();
    rules.defaultMarginPercent = _defaultMarginPercent;
    const std::optional<qint64> cost = rules.costForSalePrice(ProductFormFields::readMoney(_salePrice->text()));
    // The rules may give no cost for this sale price; the cost field then keeps what it has.
    if (!cost)
        return;
    _syncing = true;
    _cost->setText(ProductFormFields::writeMoney(*cost));
    _syncing = false;
}

void AdjustStockDialog::focusNextAfter(QLineEdit* edit)
{
    // In Add, Enter goes from quantity to cost, then to the sale price if it is shown, then to the
    // reason. In the other modes it goes from the quantity straight to the reason, where Enter
    // applies.
    QLineEdit* next = _reason;
    if (_mode == Mode::Add && edit == _quantity)
        next = _cost;
    else if (_mode == Mode::Add && edit == _cost && salePriceShown())
        next = _salePrice;
    next->setFocus(Qt::TabFocusReason);
    next->selectAll();
}

// A reason of spaces alone counts as none, so the movement is recorded with the mode's own text
// instead of a blank.
QString AdjustStockDialog::reasonOr(const QString& fallback) const
{
    const QString reason = _reason->text().trimmed();
    return reason.isEmpty() ? fallback : reason;
}

// Esc and closing the window end up here as well as "Cancelar", so disabling that button alone
// would not keep the dialog open during a write.
void AdjustStockDialog::reject()
{
    // A write in progress finishes first: closing now would hide its outcome.
    if (_apply->isBusy())
        return;
    QDialog::reject();
}

void AdjustStockDialog::keyPressEvent(QKeyEvent* event)
{
    // The fields handle Enter themselves. Passed on, QDialog would press the default button of any
    // dialog opened meanwhile over this one (the cost question), answering it unseen.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AdjustStockDialog::apply()
{
    // Enter in the reason field calls this directly, past the button's disabled state, so the busy
    // check has to be made here.
    if (_apply->isBusy() || !mayApply(_mode))
        return;
    const std::optional<double> quantity = QuantityText::read(_quantity->text());
    // A text that cannot be read gets its own refusal first; quantityRefusal() would only see a
    // missing number. Past this check the quantity is known to hold a value, which the
    // dereferences below rely on.
    const QString unreadable = QuantityText::refusal(_quantity->text());
    if (refuseIn(_quantity, _quantityError, unreadable.isEmpty() ? quantityRefusal(_mode, quantity) : unreadable))
        return;
    // A count leaves here: its upper bound was checked in quantityRefusal(), and it involves no
    // prices, so neither question applies.
    if (_mode == Mode::SetExact) {
        applyExact(*quantity);
        return;
    }
    if (!InventoryRepository::isAcceptedMove(*quantity)) {
        SnackBar::showError(this, InventoryRepository::tooLargeMoveMessage());
        return;
    }
    // A cost that does not read is no cost of $0.00: the drop warning would work from it.
    if (refuseIn(_cost, _costError, costRefusal()))
        return;
    if (refuseIn(_salePrice, _salePriceError, salePriceRefusal()))
        return;
    // The numbers are read once and carried along, so the questions and the write work on the
    // values checked here and not on a later reading of the fields.
    Settled settled {*quantity, ProductFormFields::readMoney(_cost->text()),
                     ProductFormFields::readMoney(_salePrice->text())};
    // A quantity equal to LargeQuantity still passes without the question; only one above it has
    // to be confirmed.
    if (*quantity <= LargeQuantity) {
        askCostDropThenWrite(settled);
        return;
    }
    // The answer comes through a callback, by which time the dialog may have been deleted. The
    // guarded pointer is then null and nothing is written.
    QPointer<AdjustStockDialog> self(this);
    showMouseOnlyLargeQuantityDialog(this, *quantity, [self, settled](bool confirmed) {
        if (self && confirmed)
            self->askCostDropThenWrite(settled);
    });
}

// Returns true when there is a refusal, and the caller must then stop. An empty refusal clears the
// message of an earlier attempt. With a refusal the form is measured again to make room for the
// message, and the field is selected for retyping.
bool AdjustStockDialog::refuseIn(QLineEdit* field, FieldErrorLabel* error, const QString& refusal)
{
    error->setMessage(refusal);
    if (refusal.isEmpty())
        return false;
    fitForm();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    return true;
}

QString AdjustStockDialog::salePriceRefusal() const
{
    // A hidden field must not refuse: the person could neither see the message nor correct the
    // value.
    if (_mode != Mode::Add || !salePriceShown())
        return {};
    const QString text = _salePrice->text();
    // An empty price gets its own message, before the check on amounts that cannot be read.
    if (text.trimmed().isEmpty())
        return QStringLiteral("Escribe el precio de venta.");
    if (const QString unreadable = EntryBounds::amountRefusal(text, AmountSign::NotNegative); !unreadable.isEmpty())
        return unreadable;
    // In a family that sets the price, the product's current price may stand but no other is
    // accepted: with 2500 cents stored, 25.00 passes and 26.00 is refused.
    if (_priceSetter && ProductFormFields::readMoney(text) != _product.salePriceCents)
        return FamilySalePrices::setByFamilyMessage(*_priceSetter);
    return {};
}

QString AdjustStockDialog::costRefusal() const
{
    // Outside Add the empty answer lets refuseIn() clear the message and go on.
    return _mode == Mode::Add ? EntryBounds::amountRefusal(_cost->text(), AmountSign::NotNegative) : QString();
}

// Gives the message for a quantity this mode cannot take, or an empty text when it is fine. A
// missing quantity is refused in every mode, so callers may dereference it after an empty answer.
QString AdjustStockDialog::quantityRefusal(Mode mode, std::optional<double> quantity)
{
    if (mode == Mode::SetExact) {
        // Zero is a count like any other: the shelf is empty.
        if (!quantity)
            return QStringLiteral("Escribe la existencia contada, 0 o más.");
        if (*quantity < 0)
            return QStringLiteral("La existencia contada no puede ser negativa: escribe 0 o más.");
        return EntryBounds::storedQuantityRefusal(StoredQuantity::Stock, *quantity);
    }
    // Written as "not greater than 0" so that NaN is refused too, since any comparison with NaN is
    // false.
    if (!quantity || !(*quantity > 0))
        return QStringLiteral("Escribe una cantidad mayor que 0.");
    return {};
}

void AdjustStockDialog::showWriteFailure(const KorvelError& error)
{
    // A fraction of a product sold by the piece is a matter of the quantity typed, so it is shown
    // under that field. The case is told apart by its message text, so both sides must take it
    // from SaleQuantityRule. Other failures go to the snack bar.
    if (error.message() == SaleQuantityRule::fractionOfPieceMessage())
        refuseIn(_quantity, _quantityError, error.message());
    else
        SnackBar::showError(this, error.message());
}

// Sets the stock to the counted number rather than moving it by a difference. The work captures
// copies of what it needs and not the dialog. Success closes the dialog; a failure leaves it open
// with the fields as typed.
void AdjustStockDialog::applyExact(double quantity)
{
    const QString productId = _product.id;
    const QString reason = reasonOr(QStringLiteral("Fijar existencia exacta"));
    runBusy(_apply, QStringLiteral("Aplicando..."), _services.db().run([productId, quantity, reason](Repositories& r) {
        // Both rights are asked for again with the write itself, because the check in apply() was
        // made earlier. They are the same two that mayApply() wants for this mode.
        ActingPermission::require(r, adjustPermission);
        ActingPermission::require(r, exactPermission);
        r.inventory().setProductStockExact(productId, quantity, reason);
        return true;
    }),
            [this](bool) { accept(); }, [this](const KorvelError& error) { showWriteFailure(error); });
}

void AdjustStockDialog::askCostDropThenWrite(Settled settled)
{
    const qint64 previous = _product.costPriceCents.value_or(0);
    // Asks only when the old cost is at least 1000 cents and the new one is half of it or less.
    // From 1000, a cost of 500 asks (500 * 2 <= 1000) and 501 does not (1002). Doubling the new
    // cost avoids the rounding of an integer division. An old cost of 999 never asks.
    const bool drastic = _mode == Mode::Add && _product.costPriceCents && previous >= 1000
        && settled.typedCost.value_or(0) * 2 <= previous;
    if (!drastic) {
        write(settled);
        return;
    }
    QPointer<AdjustStockDialog> self(this);
    askCostDropDecision(this, settled.typedCost.value_or(0), previous,
                        [self, settled, previous](CostDropDecision answer) mutable {
                            // Cancel goes back to the form with nothing written and the fields
                            // untouched.
                            if (!self || answer == CostDropDecision::Cancel)
                                return;
                            // The field is changed along with the carried value, so that the form
                            // shows the cost being written, also if the write then fails and the
                            // dialog stays open.
                            if (answer == CostDropDecision::KeepPrevious) {
                                self->_cost->setText(ProductFormFields::writeMoney(previous));
                                settled.typedCost = previous;
                            }
                            self->write(settled);
                        });
}

void AdjustStockDialog::write(const Settled& settled)
{
    // Checked again because a question may have been open since apply(), and the user's
    // permissions can have changed meanwhile.
    if (_apply->isBusy() || !mayApply(_mode))
        return;
    const Product product = _product;
    const double quantity = settled.quantity;
    if (_mode == Mode::Remove) {
        const QString reason = reasonOr(QStringLiteral("Ajuste de inventario"));
        runBusy(_apply, QStringLiteral("Aplicando..."),
                _services.db().run([product, quantity, reason](Repositories& r) {
                    ActingPermission::require(r, adjustPermission);
                    // The quantity typed is positive and the movement is signed: removing 3
                    // records -3. Taking stock out does not touch the cost, so the same cost is
                    // recorded before and after.
                    r.inventory().adjustProductStock(product.id, reason, -quantity,
                                                     {.movementType = InventoryMovementTypes::adjustmentOut,
                                                      .sourceType = InventorySourceTypes::manualAdjustment,
                                                      .unitSnapshot = product.unit,
                                                      .costBeforeCents = product.costPriceCents,
                                                      .costAfterCents = product.costPriceCents});
                    return true;
                }),
                [this](bool) { accept(); }, [this](const KorvelError& error) { showWriteFailure(error); });
        return;
    }

    const bool weighted = weightedCostApplies();
    const bool changesPrices = can(pricesPermission);
    // Every refusal comes before the busy state: nothing half-done, nothing left spinning.
    if (weighted && !settled.typedCost) {
        SnackBar::showError(this, QStringLiteral("Escribe el precio de compra nuevo."));
        return;
    }
    // Without the right to change prices the stored sale price is written back unchanged. With it,
    // the typed price counts; under weighted cost, where the field is hidden, the stored price
    // fills in for one that does not read.
    std::optional<qint64> salePrice = _product.salePriceCents;
    if (changesPrices)
        salePrice = weighted ? settled.typedSalePrice.value_or(_product.salePriceCents) : settled.typedSalePrice;
    if (!salePrice)
        return;
    const std::optional<qint64> typedCost = settled.typedCost;
    const QString reason = reasonOr(QStringLiteral("Entrada de inventario"));
    runBusy(
        _apply, QStringLiteral("Aplicando..."),
        _services.db().run([product, quantity, reason, weighted, typedCost, salePrice = *salePrice](Repositories& r) {
            ActingPermission::require(r, receivePermission);
            InventoryRepository& inventory = r.inventory();
            // A refused receipt must leave the prices as they were.
            inventory.runAtomically([&] {
                // Without a typed cost the product keeps its own.
                std::optional<qint64> costAfter = typedCost ? typedCost : product.costPriceCents;
                if (weighted) {
                    // The stock is read here, inside the atomic block, since the figure on screen
                    // may have aged. It has to be read before adjustProductStock() below, or the
                    // received units would already be counted in it.
                    const double stock = inventory.getStockQuantity(product.id);
                    costAfter = weightedCostPriceCents(product.costPriceCents, *typedCost, stock, quantity);
                }
                // The movement keeps three costs apart: the product's cost before, the purchase
                // cost typed for this receipt, and the cost the product ends with. Under weighted
                // cost the last two may differ.
                r.products().updateInventoryPrices(product, salePrice, costAfter);
                inventory.adjustProductStock(product.id, reason, quantity,
                                             {.movementType = InventoryMovementTypes::receipt,
                                              .sourceType = InventorySourceTypes::inventoryEntry,
                                              .unitSnapshot = product.unit,
                                              .costBeforeCents = product.costPriceCents,
                                              .costAppliedCents = typedCost,
                                              .costAfterCents = costAfter});
            });
            return true;
        }),
        [this](bool) { accept(); }, [this](const KorvelError& error) { showWriteFailure(error); });
}

// Returns at once, without waiting for the dialog, which deletes itself when closed. The product
// is passed by reference only for the call: the dialog works from its own member.
void showAdjustStockDialog(QWidget* parent, AppServices& services, const Product& product, std::function<void()> closed)
{
    auto* dialog = new AdjustStockDialog(services, product, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The finished signal comes for both accept() and reject(), so the callback runs whether or
    // not anything was written. An empty callback is allowed.
    QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)](int) {
        if (closed)
            closed();
    });
    dialog->open();
}

} // namespace korvel
