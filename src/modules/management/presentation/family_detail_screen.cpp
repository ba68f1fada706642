/*
 * Builds the page of one family and keeps it current through database watches. A watch on the
 * family row feeds showFamily, which picks the content or the not-found page and starts the stock
 * watch when the inventory mode changes; a second watch feeds the member products to showMembers.
 * The latest family and member list are both stored, because the text of a row depends on the two
 * together and either can arrive first. The buttons work from the stored family: they push other
 * screens, open the assign dialog, or delete through a database job that closes the page on
 * success.
 */
#include "modules/management/presentation/family_detail_screen.h"

#include "modules/management/application/stock_quantity_texts.h"
#include "modules/management/presentation/family_assign_dialog.h"
#include "modules/management/presentation/family_form_screen.h"
#include "modules/management/presentation/family_inventory_entry_screen.h"
#include "modules/products/application/acting_permission.h"
#include "modules/products/presentation/confirm_dialog.h"
#include "modules/products/presentation/product_form_screen.h"
#include "repositories/catalog_watches.h"
#include "repositories/family_repository.h"
#include "repositories/stock_watches.h"
#include "services/app_services.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/audit_history_list.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace korvel {

namespace {

// The mode in which showMembers gives each member row its own stock line and watch; in the others
// a row is just the name.
const QString detailedMode = QStringLiteral("detailed");

QLabel* heading(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-weight: 700;"));
    return label;
}

QPushButton* titleButton(const QString& text, const QString& name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    return button;
}

} // namespace

FamilyDetailScreen::FamilyDetailScreen(AppServices& services, const QString& familyId, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _familyId(familyId)
    , _pages(new QStackedWidget)
    , _missing(new QLabel(QStringLiteral("Familia no encontrada")))
    , _title(new QLabel)
    , _stockHeader(new QFrame)
    , _stockView(new AsyncView)
    , _stockQuantity(new QLabel)
    , _addStock(new QPushButton(QStringLiteral("Agregar inventario")))
    , _noMembers(new QLabel(QStringLiteral("Sin productos asociados todavía.")))
    , _members(new QListWidget)
{
    setObjectName(QStringLiteral("familyDetailScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    auto* titleBar = new QHBoxLayout;
    _title->setObjectName(QStringLiteral("familyDetailTitle"));
    _title->setProperty("role", QStringLiteral("heading"));
    titleBar->addWidget(_title, 1);
    QPushButton* edit = titleButton(QStringLiteral("Editar"), QStringLiteral("editFamilyButton"));
    QPushButton* remove = titleButton(QStringLiteral("Eliminar"), QStringLiteral("deleteFamilyButton"));
    titleBar->addWidget(edit);
    titleBar->addWidget(remove);
    layout->addLayout(titleBar);

    // Added first, this view is index 0 of _pages, the number showFamily uses to return to the
    // content.
    auto* view = new AsyncView;
    _missing->setObjectName(QStringLiteral("familyNotFound"));
    _missing->setAlignment(Qt::AlignCenter);
    _pages->addWidget(view);
    _pages->addWidget(_missing);
    layout->addWidget(_pages, 1);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setSpacing(12);
    _stockHeader->setObjectName(QStringLiteral("familyStockHeader"));
    // The id selector keeps the tint and rounded corners on the frame itself; a bare rule would
    // cascade to the labels and button inside it.
    _stockHeader->setStyleSheet(QStringLiteral("#familyStockHeader { background: rgba(37, 99, 235, 0.08); "
                                               "border-radius: 8px; }"));
    auto* stockLayout = new QHBoxLayout(_stockHeader);
    auto* stockTexts = new QVBoxLayout;
    stockTexts->addWidget(new QLabel(QStringLiteral("Inventario total")));
    _stockQuantity->setObjectName(QStringLiteral("familyStockQuantity"));
    _stockQuantity->setStyleSheet(QStringLiteral("font-size: 24pt; font-weight: 800;"));
    _stockView->setContent(_stockQuantity);
    stockTexts->addWidget(_stockView);
    stockLayout->addLayout(stockTexts, 1);
    _addStock->setObjectName(QStringLiteral("addFamilyStockButton"));
    stockLayout->addWidget(_addStock, 0, Qt::AlignBottom);
    column->addWidget(_stockHeader);

    auto* membersBar = new QHBoxLayout;
    membersBar->addWidget(heading(QStringLiteral("Productos de la familia")), 1);
    QPushButton* assign = titleButton(QStringLiteral("Asignar"), QStringLiteral("assignProductsButton"));
    membersBar->addWidget(assign);
    column->addLayout(membersBar);
    _noMembers->setObjectName(QStringLiteral("familyNoMembers"));
    _noMembers->setProperty("role", QStringLiteral("muted"));
    column->addWidget(_noMembers);
    _members->setObjectName(QStringLiteral("familyMemberList"));
    _members->setMinimumHeight(120);
    _members->setSpacing(4);
    column->addWidget(_members);
    column->addWidget(heading(QStringLiteral("Historial de cambios")));
    column->addWidget(new AuditHistoryList(services.db(), QStringLiteral("family"), familyId));
    column->addStretch(1);
    view->setContent(scrollingPage(body));

    connect(edit, &QPushButton::clicked, this, &FamilyDetailScreen::openForm);
    connect(remove, &QPushButton::clicked, this, &FamilyDetailScreen::confirmDelete);
    connect(assign, &QPushButton::clicked, this, &FamilyDetailScreen::openAssign);
    // The family is empty until the first watch result and again once its row is gone, so the
    // button does nothing then.
    connect(_addStock, &QPushButton::clicked, this, [this] {
        RootNavigator* navigator = RootNavigator::of(this);
        if (navigator && _family)
            navigator->push(new FamilyInventoryEntryScreen(_services, *_family));
    });
    connect(_members, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A list row doubles as an index into _memberRows because showMembers fills both from the
        // same vector in the same order. The range check also covers the -1 that QListWidget
        // returns for an item it does not hold.
        const int row = _members->row(item);
        RootNavigator* navigator = RootNavigator::of(this);
        if (navigator && row >= 0 && row < int(_memberRows.size()))
            navigator->push(new ProductFormScreen(_services, _memberRows[size_t(row)].id, false));
    });

    // Both watches start after the widgets and connections exist, since their callbacks write
    // straight into the labels and the list.
    services.db().watch<std::optional<Family>>(
        FamilyRepository::tables(), this, [familyId](Repositories& r) { return r.families().getById(familyId); },
        [this, view](const std::optional<Family>& family) {
            view->showContent();
            showFamily(family);
        },
        [view](const KorvelError& error) { view->showError(error.message()); });
    // If members arrive before the family, their rows are drawn without stock; showFamily then
    // redraws them, because the first family always counts as a mode change.
    familyProductsProvider(
        services.db(), this, familyId, [this](const std::vector<Product>& members) { showMembers(members); });
}

void FamilyDetailScreen::showFamily(const std::optional<Family>& family)
{
    // This must be worked out before _family is overwritten. It is true for the first result, for
    // a vanished family and for a different mode; renaming a "shared" family leaves it false, so
    // the running watches and rows are kept.
    const bool modeChanged = !_family || !family || _family->inventoryMode != family->inventoryMode;
    _family = family;
    if (!family) {
        _pages->setCurrentWidget(_missing);
        return;
    }
    _pages->setCurrentIndex(0);
    _title->setText(family->name);
    // Any mode other than "individual" shows the total, so "detailed" has both this header and a
    // stock line per member.
    const bool hasTotal = family->inventoryMode != QStringLiteral("individual");
    _stockHeader->setVisible(hasTotal);
    if (modeChanged) {
        if (hasTotal)
            watchStock(*family);
        // The argument is the member field itself, so the assignment inside showMembers becomes a
        // self-assignment, which std::vector leaves intact. Clearing _memberRows there before
        // copying would empty the argument as well.
        showMembers(_memberRows);
    }
}

void FamilyDetailScreen::watchStock(const Family& family)
{
    // The quantity watch gets this object as its context, so replacing the object separates the
    // new watch from the one made for the previous mode. On the first call the pointer is null and
    // delete does nothing.
    delete _stockWatch;
    _stockWatch = new QObject(this);
    _stockView->showLoading();
    familyQuantityProvider(
        _services.db(), _stockWatch, family,
        [this](const double& quantity) {
            _stockQuantity->setText(StockQuantityTexts::rounded(quantity));
            _stockView->showContent();
        },
        [this](const KorvelError& error) { _stockView->showError(error.message()); });
}

// Rebuilds the whole list on each call, both for a new member list and for a change of mode with
// the same members.
void FamilyDetailScreen::showMembers(const std::vector<Product>& members)
{
    _memberRows = members;
    // This destroys the items that earlier quantity callbacks point to. The object those watches
    // hang on is deleted right after it, in the same call, so keep the two steps together.
    _members->clear();
    delete _memberWatches;
    _memberWatches = new QObject(this);
    _noMembers->setVisible(members.empty());
    _members->setVisible(!members.empty());
    const bool detailed = _family && _family->inventoryMode == detailedMode;
    for (const Product& member : members) {
        auto* item = new QListWidgetItem(member.name);
        _members->addItem(item);
        if (!detailed)
            continue;
        // The dash stands in until the first quantity for this product is delivered.
        item->setText(member.name + QStringLiteral("\nExistencia: —"));
        // The callback holds a raw item pointer, and the items die with the list. While the page
        // is torn down the list can go before the watch object, so the guarded pointer is tested
        // before the item is touched.
        QPointer<QListWidget> list(_members);
        const QString name = member.name;
        productQuantityProvider(_services.db(), _memberWatches, member.id, [item, list, name](const double& quantity) {
            if (list)
                item->setText(name + QStringLiteral("\nExistencia: ") + StockQuantityTexts::rounded(quantity));
        });
    }
}

void FamilyDetailScreen::openForm()
{
    RootNavigator* navigator = RootNavigator::of(this);
    if (navigator && _family)
        navigator->push(new FamilyFormScreen(_services, _family));
}

void FamilyDetailScreen::openAssign()
{
    if (!_family)
        return;
    auto* dialog = new FamilyAssignDialog(_services, *_family, this);
    // open() returns at once, so no code here waits for the dialog; it has to delete itself when
    // it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void FamilyDetailScreen::confirmDelete()
{
    if (!confirmDialog(this, QStringLiteral("Eliminar familia"),
                       QStringLiteral("¿Estás seguro de que deseas eliminar esta familia? Esta acción no se puede "
                                      "deshacer."),
                       QStringLiteral("Cancelar"), QStringLiteral("Eliminar")))
        return;
    deleteFamily();
}

// Runs the permission check and the delete in one job, with the check first. An error leaves the
// page open and shows its message.
void FamilyDetailScreen::deleteFamily()
{
    // The job takes its own copy of the id and so never reads the widget.
    const QString familyId = _familyId;
    _services.db()
        .run([familyId](Repositories& r) {
            ActingPermission::require(r, QStringLiteral("manage_families"));
            r.families().deleteFamily(familyId);
        })
        .then(this,
              [this] {
                  // The window is fetched before close() takes this page off the navigator, so the
                  // message is attached to a widget that outlasts the page.
                  QWidget* window = this->window();
                  close();
                  SnackBar::showError(window, QStringLiteral("Familia eliminada exitosamente"));
              })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

void FamilyDetailScreen::close()
{
    RootNavigator* navigator = RootNavigator::of(this);
    // Another page may have been pushed on top while the delete ran; popping without this test
    // would remove that page instead.
    if (navigator && navigator->top() == this)
        navigator->pop();
}

} // namespace korvel
