/*
 * Lists the categories with their departments and offers creation, renaming, archiving, deletion
 * and a department choice through modal dialogs. A watched query delivers the rows to
 * showCategories(), which keeps a copy in `_categories` and rebuilds the list from it, so row
 * numbers and vector indexes match. Database changes check the acting user's permission inside the
 * same task that writes, and rely on the watch to bring the result back. Department choices live
 * in the preferences instead, so editDepartment() checks the permission and redraws the list
 * itself.
 */
#include "modules/settings/presentation/category_management_screen.h"

#include "core/utils/business_categories.h"
#include "modules/products/application/acting_permission.h"
#include "repositories/category_department_overrides_repository.h"
#include "repositories/category_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/snack_bar.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

// The permission behind renaming, archiving, reactivating and changing the department, and the
// second chance when creating. Deletion asks for a different one.
const QString editProducts = QStringLiteral("edit_products");

/** A small question for a name; nothing when cancelled. The answer is trimmed. */
std::optional<QString> askName(QWidget* parent, const QString& title, const QString& confirm, const QString& initial)
{
    // The dialog lives on the stack and exec() blocks until it closes; the widgets added to its
    // layout are destroyed with it.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("categoryNameDialog"));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(title);
    heading->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(heading);
    auto* label = new QLabel(QStringLiteral("Nombre"));
    auto* field = new QLineEdit(initial);
    field->setObjectName(QStringLiteral("categoryNameLineEdit"));
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox;
    // Cancel gives up auto-default so that Enter in the text field does not press it.
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole)->setAutoDefault(false);
    QPushButton* ok = buttons->addButton(confirm, QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("categoryNameConfirmButton"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // With the whole text selected, typing replaces the initial name at once.
    field->selectAll();
    field->setFocus();
    // Cancelling gives no value, while confirming a blank field gives an empty text. Callers have
    // to test for both.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text().trimmed();
}

/** Creating a category is allowed to those who create or edit products, as on the product form. */
void requireCategoryCreation(Repositories& r)
{
    // A StateError from the first check means trying the second permission, and a refusal there
    // leaves the function and stops the caller's write. Other kinds of exception from the first
    // check are not caught and pass straight through.
    try {
        ActingPermission::require(r, QStringLiteral("create_products"));
    } catch (const StateError&) {
        ActingPermission::require(r, editProducts);
    }
}

} // namespace

CategoryManagementScreen::CategoryManagementScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _overrides(std::make_unique<CategoryDepartmentOverridesRepository>(services.preferences()))
    , _view(new AsyncView)
    , _empty(new QLabel(QStringLiteral("Todavía no hay categorías.")))
    , _list(new QListWidget)
{
    setObjectName(QStringLiteral("categoryManagementScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    auto* titleBar = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Categorías"));
    title->setProperty("role", QStringLiteral("heading"));
    titleBar->addWidget(title, 1);
    auto* smart = new QPushButton(QStringLiteral("Categorías inteligentes"));
    smart->setObjectName(QStringLiteral("smartCategoriesButton"));
    smart->setToolTip(QStringLiteral("Categorías inteligentes"));
    titleBar->addWidget(smart);
    layout->addLayout(titleBar);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    _empty->setObjectName(QStringLiteral("noCategories"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setProperty("role", QStringLiteral("muted"));
    column->addWidget(_empty, 1);
    _list->setObjectName(QStringLiteral("categoryList"));
    column->addWidget(_list, 1);
    _view->setContent(body);
    layout->addWidget(_view, 1);
    auto* add = new QPushButton(QStringLiteral("+  Nueva categoría"));
    add->setObjectName(QStringLiteral("newCategoryButton"));
    layout->addWidget(add, 0, Qt::AlignRight);

    connect(smart, &QPushButton::clicked, this, &CategoryManagementScreen::createSmartCategories);
    connect(add, &QPushButton::clicked, this, &CategoryManagementScreen::createCategory);
    connect(_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { openActions(_list->row(item)); });
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { openActions(_list->row(item)); });
    // The database actions of this screen never redraw the list after a write; they count on this
    // watch over the category tables to deliver the new rows. A failed read replaces the list with
    // the error until showCategories() runs again.
    services.db().watch<std::vector<Category>>(
        CategoryRepository::tables(), this, [](Repositories& r) { return r.categories().getAll(true); },
        [this](const std::vector<Category>& categories) { showCategories(categories); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

// Defined here, where the overrides repository's header is included, because the unique_ptr needs
// the complete type to delete it.
CategoryManagementScreen::~CategoryManagementScreen() = default;

// Runs a write whose result is not needed: success is silent and a failure, including a refused
// permission, appears as a message. The generic empty callback accepts a write that returns
// nothing as well as one that returns a value. Actions that must report their outcome call the
// database directly.
template <typename Write> void CategoryManagementScreen::submit(Write write)
{
    _services.db().run(std::move(write)).then(this, [](auto&&...) { }).orElse(this, [this](const KorvelError& error) {
        SnackBar::showError(this, QStringLiteral("Error: ") + error.message());
    });
}

// The copy must be stored before the tiles are rebuilt, since refreshTiles() reads only
// `_categories`. It is also what openActions() looks rows up in.
void CategoryManagementScreen::showCategories(const std::vector<Category>& categories)
{
    _categories = categories;
    refreshTiles();
    _view->showContent();
}

void CategoryManagementScreen::refreshTiles()
{
    // Remembered before clear(), which drops the current row.
    const int current = _list->currentRow();
    _list->clear();
    // Loaded once for the whole redraw and then used for each category.
    const QMap<QString, QString> overrides = _overrides->load();
    for (const Category& category : _categories) {
        const QString department
            = businessCategoryLabel(CategoryDepartmentOverridesRepository::departmentOf(category, overrides));
        const QString line = (category.archived ? QStringLiteral("Archivada · ") : QString()) + department;
        // The text has two lines: a mark and the name, then the department, preceded by the
        // archived note if there is one.
        auto* item = new QListWidgetItem((category.archived ? QStringLiteral("▭  ") : QStringLiteral("▬  "))
                                         + category.name + QStringLiteral("\n      ") + line);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        if (category.archived)
            item->setForeground(palette().color(QPalette::PlaceholderText));
        // Fixes the row height at 48 pixels to hold both lines.
        item->setSizeHint(QSize(0, 48));
        _list->addItem(item);
    }
    // Exactly one of the two is visible, so they can share the same space in the column.
    _empty->setVisible(_categories.empty());
    _list->setVisible(!_categories.empty());
    // Keeps the selection by position, not by category. With three categories left, a former row 5
    // becomes row 2, and the -1 of a list without a selection becomes row 0.
    if (!_categories.empty())
        _list->setCurrentRow(qBound(0, current, int(_categories.size()) - 1));
}

// Calls the database directly because the number of created categories decides the message; zero
// is reported as already prepared and not as a failure.
void CategoryManagementScreen::createSmartCategories()
{
    _services.db()
        .run([](Repositories& r) {
            // Comes first so that a refusal throws before anything is created.
            requireCategoryCreation(r);
            return int(r.categories().ensureDefaultBusinessCategories().size());
        })
        .then(this,
              [this](int created) {
                  SnackBar::show(this, created == 0 ? QStringLiteral("Las categorías inteligentes ya estaban listas.")
                                                    : QStringLiteral("Categorías inteligentes creadas: ")
                                             + QString::number(created) + QStringLiteral("."));
              })
        .orElse(this, [this](const KorvelError& error) {
            SnackBar::showError(this, QStringLiteral("Error: ") + error.message());
        });
}

void CategoryManagementScreen::createCategory()
{
    const std::optional<QString> name
        = askName(this, QStringLiteral("Nueva categoría"), QStringLiteral("Crear"), QString());
    // Cancelling and confirming a blank name both end here without a message.
    if (!name || name->isEmpty())
        return;
    const QString text = *name;
    // The text is captured by value because the task may run after this function has returned.
    submit([text](Repositories& r) {
        requireCategoryCreation(r);
        r.categories().create(text);
    });
}

// Shows the action sheet for one row and starts the chosen action after the sheet has closed.
void CategoryManagementScreen::openActions(int row)
{
    // Also catches the -1 that QListWidget::row() gives for an item that is not in the list.
    if (row < 0 || row >= int(_categories.size()))
        return;
    // A copy and not a reference: the sheet and the dialogs after it run their own event loops,
    // during which the watch may replace `_categories`. The actions receive this copy by
    // reference, and it lives until they return.
    const Category category = _categories[size_t(row)];
    QDialog sheet(this);
    sheet.setObjectName(QStringLiteral("categoryActionsSheet"));
    sheet.setWindowTitle(category.name);
    sheet.setMinimumWidth(320);
    sheet.setMaximumWidth(360);
    auto* layout = new QVBoxLayout(&sheet);
    auto* heading = new QLabel(category.name);
    heading->setProperty("role", QStringLiteral("heading"));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    // Position in the lists below, set by the clicked button. The labels, the object names, the
    // red style for index 3 and the switch at the end share one order, so a new action has to be
    // placed in all of them.
    int chosen = -1;
    const QStringList labels {QStringLiteral("Renombrar"), QStringLiteral("Editar departamento"),
                              category.archived ? QStringLiteral("Reactivar") : QStringLiteral("Archivar"),
                              QStringLiteral("Borrar")};
    const QStringList names {QStringLiteral("renameAction"), QStringLiteral("departmentAction"),
                             QStringLiteral("archiveAction"), QStringLiteral("deleteAction")};
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QPushButton(labels[i]);
        button->setObjectName(names[i]);
        if (i == 3)
            button->setStyleSheet(QStringLiteral("color: #C62828;"));
        layout->addWidget(button);
        // Capturing the locals by reference works because exec() returns before they go out of
        // scope. The index is stored before accept() ends that loop.
        connect(button, &QPushButton::clicked, &sheet, [&sheet, &chosen, i] {
            chosen = i;
            sheet.accept();
        });
    }
    // Closing the sheet without a choice rejects it, and nothing happens.
    if (sheet.exec() != QDialog::Accepted)
        return;
    switch (chosen) {
    case 0:
        rename(category);
        break;
    case 1:
        editDepartment(category);
        break;
    case 2:
        // Asks for the opposite of the state the category had when the sheet was opened, which is
        // also the state the button's label was chosen from.
        setArchived(category, !category.archived);
        break;
    case 3:
        confirmDelete(category);
        break;
    default:
        break;
    }
}

void CategoryManagementScreen::rename(const Category& category)
{
    const std::optional<QString> name
        = askName(this, QStringLiteral("Renombrar categoría"), QStringLiteral("Guardar"), category.name);
    // The comparison uses the trimmed answer, so adding spaces around an unchanged name writes
    // nothing.
    if (!name || name->isEmpty() || *name == category.name)
        return;
    const QString text = *name;
    // Category and text are both copied into the task, which does not depend on the caller's
    // variables.
    submit([category, text](Repositories& r) {
        ActingPermission::require(r, editProducts);
        r.categories().rename(category, text);
    });
}

// Archiving and reactivating need the same permission and differ only in the repository call.
void CategoryManagementScreen::setArchived(const Category& category, bool archived)
{
    submit([category, archived](Repositories& r) {
        ActingPermission::require(r, editProducts);
        if (archived)
            r.categories().archive(category);
        else
            r.categories().unarchive(category);
    });
}

// Asks first, then tries to delete. There are three outcomes: deleted, declined by the repository
// with a false result, and an error such as a missing permission. The second is an ordinary answer
// and points the user to archiving instead.
void CategoryManagementScreen::confirmDelete(const Category& category)
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("deleteCategoryDialog"));
    dialog.setWindowTitle(QStringLiteral("Borrar categoría"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("¿Borrar \"") + category.name + QStringLiteral("\"?")));
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Borrar"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("confirmDeleteCategoryButton"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    _services.db()
        .run([category](Repositories& r) {
            ActingPermission::require(r, QStringLiteral("delete_products"));
            return r.categories().deleteIfUnused(category);
        })
        .then(this,
              [this](bool deleted) {
                  if (deleted)
                      SnackBar::show(this, QStringLiteral("Categoría borrada."));
                  else
                      SnackBar::showError(
                          this, QStringLiteral("No se puede borrar porque tiene productos. Puedes archivarla."));
              })
        .orElse(this, [this](const KorvelError& error) {
            SnackBar::showError(this, QStringLiteral("Error: ") + error.message());
        });
}

void CategoryManagementScreen::editDepartment(const Category& category)
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("departmentDialog"));
    dialog.setWindowTitle(QStringLiteral("Editar departamento"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Departamento")));
    auto* choice = new QComboBox;
    choice->setObjectName(QStringLiteral("departmentComboBox"));
    // Names the department derived from the category's own name, to show what applies without an
    // override.
    const QString automatic
        = QStringLiteral("Automático: ") + businessCategoryLabelForCategoryName(category.name);
    // This entry carries no data, and that absence is what marks the automatic choice when the
    // dialog is saved. Long text is cut to 320 pixels so that it does not widen the dialog.
    choice->addItem(choice->fontMetrics().elidedText(automatic, Qt::ElideRight, 320));
    // QMap::value() gives an empty text for a missing key, so a category without an entry and one
    // with an empty entry are both treated as automatic.
    const std::optional<QString> stored = _overrides->load().value(category.id).isEmpty()
        ? std::nullopt
        : std::optional(_overrides->load().value(category.id));
    for (const QString& key : businessCategoryKeys()) {
        choice->addItem(businessCategoryLabel(key), key);
        // An absent override equals no key, which leaves the automatic entry at row 0 selected.
        if (stored == key)
            choice->setCurrentIndex(choice->count() - 1);
    }
    layout->addWidget(choice);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Guardar"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("saveDepartmentButton"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The override lives in the preferences, written here on the UI thread: check the right here.
    if (!_services.currentUser().currentUserCan(editProducts)) {
        SnackBar::showError(this, QStringLiteral("Error: No tienes permiso para hacer este cambio."));
        return;
    }
    // Row 0 gives an invalid QVariant, which is passed on as no override; the other rows give
    // their department key.
    const QVariant key = choice->currentData();
    _overrides->setOverride(category.id, key.isValid() ? std::optional(key.toString()) : std::nullopt);
    // The watch covers the category tables and not the preferences, so without this call the list
    // would keep showing the old department.
    refreshTiles();
}

} // namespace korvel
