/*
 * Receives stock for one family, either as one quantity for the common bag or as one quantity per
 * member, depending on the inventory mode. Stock watches keep the current amounts live, and each
 * keystroke recomputes what will be left. The save button and Enter both end in submitShared or
 * submitDetailed, which refuse bad entries, ask for confirmation above LargeQuantity and then hand
 * over to the matching write method. A successful write closes the page. Member fields are kept by
 * product id, apart from the rows showing them, so the rows can be rebuilt while someone is
 * typing.
 */
#include "modules/management/presentation/family_inventory_entry_screen.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/quantity_text.h"
#include "modules/management/application/stock_quantity_texts.h"
#include "modules/products/application/acting_permission.h"
#include "repositories/inventory_movement_types.h"
#include "repositories/inventory_repository.h"
#include "repositories/stock_watches.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/mouse_only_confirm_dialog.h"
#include "shared/widgets/role_labels.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace korvel {

namespace {

// Tested when the page is built and required again inside each write job.
const QString receivePermission = QStringLiteral("receive_inventory");

/** The typed quantity, 0 for an unreadable text. */
double typed(const QLineEdit* field)
{
    return QuantityText::read(field->text()).value_or(0.0);
}

/** Why a typed entry cannot be received: no quantity ("2,500", "abc") or one below zero; empty otherwise. */
QString entryRefusal(const QString& text)
{
    if (QString refusal = QuantityText::refusal(text); !refusal.isEmpty())
        return refusal;
    // Text that passed the first test is read again just for its sign; with no number to read it
    // counts as 0 and is not refused here.
    return QuantityText::read(text).value_or(0.0) < 0 ? QStringLiteral("La cantidad a agregar no puede ser negativa.")
                                                      : QString();
}

} // namespace

FamilyInventoryEntryScreen::FamilyInventoryEntryScreen(AppServices& services, const Family& family, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _family(family)
{
    setObjectName(QStringLiteral("familyInventoryEntryScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    auto* title = new QLabel(QStringLiteral("Inventario: ") + family.name);
    title->setObjectName(QStringLiteral("familyInventoryTitle"));
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);

    // The page may be reached from places that do not check who receives goods: it checks itself.
    if (!services.currentUser().currentUserCan(receivePermission)) {
        auto* refusal = mutedLabel(QStringLiteral("No tienes permiso para recibir inventario."));
        refusal->setObjectName(QStringLiteral("familyInventoryRefusal"));
        refusal->setAlignment(Qt::AlignCenter);
        layout->addWidget(refusal, 1);
        // Leaves the page without a form or a save button. The submit methods use _save without a
        // null test, and with nothing connected no widget on this page can reach them.
        return;
    }

    layout->addWidget(isDetailed() ? buildDetailedForm() : buildSharedForm(), 1);
    _save = new BusyButton(QStringLiteral("Guardar entrada"));
    _save->setObjectName(QStringLiteral("saveFamilyEntryButton"));
    _save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(_save);
    connect(_save, &QPushButton::clicked, this, &FamilyInventoryEntryScreen::save);
}

// Members are filled in one by one for "individual" as well as for "detailed"; any other mode text
// gets the common bag.
bool FamilyInventoryEntryScreen::isDetailed() const
{
    return _family.inventoryMode == QStringLiteral("detailed") || _family.inventoryMode == QStringLiteral("individual");
}

// --- Shared bag ---

QWidget* FamilyInventoryEntryScreen::buildSharedForm()
{
    // The label, the field and its error line are created before the watch and the first refresh,
    // since refreshSharedLine uses the label and the field without testing them.
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(mutedLabel(QStringLiteral("Esta familia usa una sola bolsa de inventario para todas sus variantes.")));
    _sharedLine = new QLabel;
    _sharedLine->setObjectName(QStringLiteral("familySharedLine"));
    _sharedLine->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(_sharedLine);
    auto* label = new QLabel(QStringLiteral("Cantidad a agregar a la bolsa"));
    _sharedField = new QLineEdit;
    _sharedField->setObjectName(QStringLiteral("familySharedQuantityLineEdit"));
    _sharedField->setPlaceholderText(QStringLiteral("Ej. 10"));
    _sharedField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    label->setBuddy(_sharedField);
    layout->addWidget(label);
    layout->addWidget(_sharedField);
    _sharedError = FieldErrorLabel::watching(_sharedField, &entryRefusal);
    layout->addWidget(_sharedError);
    layout->addStretch(1);
    setFocusProxy(_sharedField);
    connect(_sharedField, &QLineEdit::textChanged, this, &FamilyInventoryEntryScreen::refreshSharedLine);
    connect(_sharedField, &QLineEdit::returnPressed, this, &FamilyInventoryEntryScreen::submitShared);
    // A delivery while the user types changes only the line of text; the typed quantity stays and
    // is added to the new amount.
    familyQuantityProvider(_services.db(), this, _family, [this](const double& bag) {
        _bag = bag;
        refreshSharedLine();
    });
    // Fills the line before the first amount arrives, while _bag is still empty.
    refreshSharedLine();
    // The page is not visible while its constructor runs, so the focus is requested on a later
    // pass of the event loop, and only if the page is showing by then.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            _sharedField->setFocus(Qt::OtherFocusReason);
    });
    return form;
}

void FamilyInventoryEntryScreen::refreshSharedLine()
{
    // With 12 in the bag and 5 typed the result is 17. An unreadable entry counts as 0, and so
    // does a bag amount that has not arrived yet.
    const double after = _bag.value_or(0.0) + typed(_sharedField);
    _sharedLine->setText(QStringLiteral("Hay ") + StockQuantityTexts::fixed(_bag) + QStringLiteral(". Quedarán ")
                         + StockQuantityTexts::fixed(after) + QStringLiteral("."));
}

void FamilyInventoryEntryScreen::submitShared()
{
    // The line under the field says why; what was typed stays for correction.
    if (_save->isBusy() || _sharedError->focusIfRefused())
        return;
    const std::optional<double> quantity = QuantityText::read(_sharedField->text());
    // Written as a negated comparison so that NaN is turned away together with 0 and negative
    // numbers.
    if (_save->isBusy() || !quantity || !(*quantity > 0))
        return;
    // A quantity equal to the limit is still written without a question.
    if (*quantity <= LargeQuantity) {
        writeShared(*quantity);
        return;
    }
    // The answer comes through a callback, by which time the page may have been destroyed; the
    // guarded pointer is null then. The quantity is captured by value, so what was confirmed is
    // what gets written.
    QPointer<FamilyInventoryEntryScreen> self(this);
    const double confirmedQuantity = *quantity;
    showMouseOnlyLargeQuantityDialog(this, confirmedQuantity, [self, confirmedQuantity](bool confirmed) {
        if (self && confirmed)
            self->writeShared(confirmedQuantity);
    });
}

void FamilyInventoryEntryScreen::writeShared(double quantity)
{
    // Tested again because the confirmation can come back after another save has begun.
    if (_save->isBusy())
        return;
    const QString familyId = _family.id;
    runBusy(_save, QStringLiteral("Guardando..."), _services.db().run([familyId, quantity](Repositories& r) {
        ActingPermission::require(r, receivePermission);
        // The job receives the quantity typed, not the expected total shown on the page.
        r.inventory().adjustFamilyStock(
            familyId, QStringLiteral("Entrada de inventario"), quantity,
            {.movementType = InventoryMovementTypes::receipt, .sourceType = InventorySourceTypes::inventoryEntry});
        return true;
    }),
            [this](bool) { closePage(); });
}

// --- Members one by one ---

QWidget* FamilyInventoryEntryScreen::buildDetailedForm()
{
    // Created before the provider is called, because both of its callbacks use this view.
    _membersView = new AsyncView;
    _membersView->setObjectName(QStringLiteral("familyMembersView"));
    familyMembersWithStockProvider(
        _services.db(), this, _family.id,
        [this](const std::vector<ProductWithStock>& members) { showMembers(members); },
        [this](const KorvelError& error) { _membersView->showError(error.message()); });
    return _membersView;
}

void FamilyInventoryEntryScreen::showMembers(const std::vector<ProductWithStock>& members)
{
    // Rows count as the same when ids and display names match in the same order. A change of
    // quantity alone then updates labels in place and does not disturb the field being typed in.
    const bool sameRows = members.size() == _members.size()
        && std::equal(members.begin(), members.end(), _members.begin(),
                      [](const ProductWithStock& a, const ProductWithStock& b) {
                          return a.product.id == b.product.id
                              && ProductDisplayName::displayName(a.product)
                              == ProductDisplayName::displayName(b.product);
                      });
    // Replaced only after the comparison above, which needs the previous list.
    _members = members;
    // An empty first delivery equals the empty starting list, so sameRows is true although nothing
    // has been built. The loading test forces that first build, which adds the text for a family
    // without members.
    if (!sameRows || _membersView->isLoading())
        rebuildMemberRows();
    for (const ProductWithStock& member : _members) {
        if (QLabel* current = _current.value(member.product.id))
            current->setText(QStringLiteral("Existencia actual: ") + StockQuantityTexts::rounded(member.quantity));
        refreshRemaining(member.product.id);
    }
    _membersView->showContent();
    // Focus is given once, so later deliveries do not pull the cursor out of another field. The
    // flag stays unset while the family is empty, which lets the first member to appear receive
    // it.
    if (!_firstFocusGiven && !_members.empty()) {
        _firstFocusGiven = true;
        const QString first = _members.front().product.id;
        // Captures the product id and looks the field up again when the timer fires, after the
        // page has had a chance to show.
        QTimer::singleShot(0, this, [this, first] {
            if (QLineEdit* field = _fields.value(first); field && field->isVisible())
                field->setFocus(Qt::OtherFocusReason);
        });
    }
}

// Builds new rows around the existing fields in three steps: detach fields and error lines from
// the old rows, create the rows for the current members, then swap the content and restore the
// focus.
void FamilyInventoryEntryScreen::rebuildMemberRows()
{
    QWidget* focused = nullptr;
    // Fields outlive the rows that hold them: typed values survive a new member list.
    for (QLineEdit* field : std::as_const(_fields)) {
        // Noted before hiding, because a hidden widget loses the focus.
        if (field->hasFocus())
            focused = field;
        field->hide();
        // Moves the field out of its old row, which would otherwise take the field along when it
        // is destroyed.
        field->setParent(this);
    }
    for (FieldErrorLabel* error : std::as_const(_fieldErrors)) {
        error->hide();
        error->setParent(this);
    }
    // These labels belong to the old rows and are not rescued. Both maps are emptied so that
    // refreshRemaining cannot find a label that is gone.
    _current.clear();
    _remaining.clear();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    if (_members.empty())
        layout->addWidget(mutedLabel(QStringLiteral("Esta familia todavía no tiene productos asociados.")));
    for (const ProductWithStock& member : _members) {
        const QString id = member.product.id;
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        auto* left = new QVBoxLayout;
        auto* name = new QLabel(ProductDisplayName::displayName(member.product));
        name->setStyleSheet(QStringLiteral("font-weight: 700;"));
        name->setWordWrap(true);
        auto* current = mutedLabel(QString());
        current->setObjectName(QStringLiteral("currentStockLabel"));
        left->addWidget(name);
        left->addWidget(current);
        auto* right = new QVBoxLayout;
        auto* label = new QLabel(QStringLiteral("Agregar"));
        QLineEdit* field = fieldFor(id);
        label->setBuddy(field);
        auto* remaining = mutedLabel(QString());
        remaining->setObjectName(QStringLiteral("remainingStockLabel"));
        right->addWidget(label);
        right->addWidget(field);
        // fieldFor has just made sure that this entry exists: it creates the error line together
        // with the field.
        FieldErrorLabel* error = _fieldErrors.value(id);
        right->addWidget(error);
        // The line was hidden while detached, so its message is worked out again from the text the
        // field still holds.
        error->setMessage(entryRefusal(field->text()));
        right->addWidget(remaining);
        rowLayout->addLayout(left, 3);
        rowLayout->addLayout(right, 2);
        // Hidden while it waited outside the rows: shown again now that a row holds it.
        field->show();
        layout->addWidget(row);
        _current.insert(id, current);
        _remaining.insert(id, remaining);
    }
    layout->addStretch(1);
    _membersView->setContent(scrollingPage(content));
    // The field of a member that has left the family stays hidden outside the rows and is not
    // given the focus back.
    if (focused && focused->isVisibleTo(this))
        focused->setFocus(Qt::OtherFocusReason);
}

// Returns the one field a product has for the life of the page, creating it on first use. A
// product that leaves and comes back finds its typed text again.
QLineEdit* FamilyInventoryEntryScreen::fieldFor(const QString& productId)
{
    if (QLineEdit* field = _fields.value(productId))
        return field;
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("familyMemberQuantityLineEdit"));
    field->setProperty("productId", productId);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(field, &QLineEdit::textChanged, this, [this, productId] { refreshRemaining(productId); });
    connect(field, &QLineEdit::returnPressed, this, [this, productId] { onMemberEnter(productId); });
    _fields.insert(productId, field);
    FieldErrorLabel* error = FieldErrorLabel::watching(field, &entryRefusal);
    // The page holds the line until a row takes it over.
    error->setParent(this);
    _fieldErrors.insert(productId, error);
    // Each product is appended once, when first seen, so this order can differ from the current
    // member order and can include products that have left.
    _fieldOrder.append(productId);
    return field;
}

void FamilyInventoryEntryScreen::refreshRemaining(const QString& productId)
{
    QLabel* remaining = _remaining.value(productId);
    QLineEdit* field = _fields.value(productId);
    // A product without a row has no label here, though its field may still exist.
    if (!remaining || !field)
        return;
    double stock = 0;
    for (const ProductWithStock& member : _members) {
        if (member.product.id == productId)
            stock = member.quantity;
    }
    // A stock of 8 with 2.5 typed gives 10.5; an unreadable entry leaves the 8.
    remaining->setText(QStringLiteral("Quedará ") + StockQuantityTexts::fixed(stock + typed(field)));
}

// Moves down the members in the order shown, and on the last one submits the whole form.
void FamilyInventoryEntryScreen::onMemberEnter(const QString& productId)
{
    for (size_t i = 0; i < _members.size(); ++i) {
        if (_members[i].product.id != productId)
            continue;
        if (i + 1 < _members.size()) {
            // A field exists for each listed member, because the rows were built from the same
            // ids.
            QLineEdit* next = _fields.value(_members[i + 1].product.id);
            next->setFocus(Qt::TabFocusReason);
            // Selects what is there, so typing replaces it.
            next->selectAll();
        } else {
            submitDetailed();
        }
        return;
    }
}

void FamilyInventoryEntryScreen::submitDetailed()
{
    if (_save->isBusy())
        return;
    QSet<QString> listed;
    for (const ProductWithStock& member : _members)
        listed.insert(member.product.id);
    // A refused entry holds the whole save: nothing of the others is stored without it.
    for (const QString& productId : std::as_const(_fieldOrder)) {
        // Fields of products no longer listed are passed over, so a bad entry the user cannot see
        // does not block the save.
        if (listed.contains(productId) && _fieldErrors.value(productId)->focusIfRefused())
            return;
    }
    // Only the members shown now: one archived or moved out meanwhile receives nothing.
    std::vector<std::pair<QString, double>> quantities;
    double sum = 0;
    bool anyLarge = false;
    for (const QString& productId : std::as_const(_fieldOrder)) {
        const double quantity = typed(_fields.value(productId));
        // Empty and unreadable fields were read as 0 and drop out here, so only members with a
        // real quantity are sent.
        if (!listed.contains(productId) || !std::isfinite(quantity) || !(quantity > 0))
            continue;
        quantities.emplace_back(productId, quantity);
        sum += quantity;
        anyLarge = anyLarge || quantity > LargeQuantity;
    }
    // With no quantity entered nothing is written and the page stays open.
    if (quantities.empty())
        return;
    // The total counts as well as the single entries: two entries of 0.6 times the limit pass one
    // by one, but together make 1.2 times the limit and bring up the question.
    if (!anyLarge && sum <= LargeQuantity) {
        writeDetailed(quantities);
        return;
    }
    QPointer<FamilyInventoryEntryScreen> self(this);
    // The dialog shows the sum, while the callback writes the separate quantities collected above.
    showMouseOnlyLargeQuantityDialog(this, sum, [self, quantities](bool confirmed) {
        if (self && confirmed)
            self->writeDetailed(quantities);
    });
}

void FamilyInventoryEntryScreen::writeDetailed(const std::vector<std::pair<QString, double>>& quantities)
{
    if (_save->isBusy())
        return;
    runBusy(_save, QStringLiteral("Guardando..."), _services.db().run([quantities](Repositories& r) {
        ActingPermission::require(r, receivePermission);
        // The quantities go over in one call within one job, after the permission check, rather
        // than in a job per member.
        r.inventory().addFamilyDetailedInventory(quantities);
        return true;
    }),
            [this](bool) { closePage(); });
}

// --- Page ---

void FamilyInventoryEntryScreen::save()
{
    // This is the button's way in; Enter in a field calls the same submit methods directly.
    if (isDetailed())
        submitDetailed();
    else
        submitShared();
}

void FamilyInventoryEntryScreen::closePage()
{
    RootNavigator* navigator = RootNavigator::of(this);
    // Guards against removing a page that was opened above this one while the write was running.
    if (navigator && navigator->top() == this)
        navigator->pop();
}

} // namespace korvel
