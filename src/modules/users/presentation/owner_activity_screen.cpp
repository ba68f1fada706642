/*
 * Lists the team's audited changes for the owner and shows everybody else a fixed notice.
 * followRole is the switch: it runs at construction and on every change of the current user, picks
 * the page, and starts or deletes the database watch. While the watch exists, its results go to
 * showRows, which rebuilds the list, and its errors go to the view. The watch pointer doubles as
 * the record of whether a query is running.
 */
#include "modules/users/presentation/owner_activity_screen.h"

#include "korvel_core_sql/watch_query.h"
#include "repositories/audit_log_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/async_view.h"

#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace korvel {

namespace {

QLabel* centred(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// Builds one row without a parent; showRows hands it to the list, which then owns it.
QWidget* activityTile(const MovementEntry& entry)
{
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("activityTile"));
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(2);
    const AuditLog& log = entry.log;
    // The reason serves as title when it has text, otherwise the field name. An empty reason with
    // the field name "price" gives "price"; with neither, the title is blank.
    auto* title = new QLabel(log.reason && !log.reason->isEmpty() ? *log.reason : log.fieldName.value_or(QString()));
    title->setObjectName(QStringLiteral("activityTitleLabel"));
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(title);
    for (const QString& line : OwnerActivityScreen::entryLines(entry)) {
        auto* text = new QLabel(line);
        text->setObjectName(QStringLiteral("activityLineLabel"));
        text->setProperty("role", QStringLiteral("muted"));
        layout->addWidget(text);
    }
    return tile;
}

} // namespace

OwnerActivityScreen::OwnerActivityScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _pages(new QStackedWidget)
    , _view(new AsyncView)
    , _list(new QListWidget)
    , _empty(centred(QStringLiteral("Los cambios sensibles realizados por el equipo aparecerán aquí."),
                     QStringLiteral("activityEmptyLabel")))
{
    setObjectName(QStringLiteral("ownerActivityScreen"));
    setProperty("korvelPage", true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_pages);
    // Added first, so the notice is page 0 and the activity page below becomes page 1; followRole
    // selects them by these numbers.
    _pages->addWidget(
        centred(QStringLiteral("Esta sección es exclusiva del Dueño."), QStringLiteral("ownerOnlyLabel")));

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 16, 24, 16);
    auto* title = new QLabel(QStringLiteral("Actividad del equipo"));
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);
    _list->setObjectName(QStringLiteral("activityListWidget"));
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    // Thin dividers between the lines.
    _list->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid rgba(138, 147, 163, 0.25); }"));
    // The list is index 0 and the empty message index 1, the order showRows relies on.
    auto* content = new QStackedWidget;
    content->addWidget(_list);
    content->addWidget(_empty);
    _view->setContent(content);
    layout->addWidget(_view, 1);
    _pages->addWidget(page);

    connect(&services.currentUser(), &CurrentUserState::changed, this, &OwnerActivityScreen::followRole);
    // The signal reports later changes only, so the present role is applied here.
    followRole();
}

// Gives one to three lines: user and time, then the product and the values where present. An old
// value of 10 and a new one of 12 give "Antes: 10  •  Después: 12"; with just the new value the
// line is "Después: 12", without a separator.
QStringList OwnerActivityScreen::entryLines(const MovementEntry& entry)
{
    const AuditLog& log = entry.log;
    QStringList lines;
    // The time is shown in the device's zone: 18:30 UTC reads 12:30 at UTC-6.
    lines << entry.userName.value_or(QString()) + QStringLiteral(" • ")
            + log.createdAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    if (entry.productName)
        lines << QStringLiteral("Producto: ") + *entry.productName;
    QStringList values;
    if (log.oldValue)
        values << QStringLiteral("Antes: ") + *log.oldValue;
    if (log.newValue)
        values << QStringLiteral("Después: ") + *log.newValue;
    if (!values.isEmpty())
        lines << values.join(QStringLiteral("  •  "));
    return lines;
}

void OwnerActivityScreen::followRole()
{
    const bool owner = _services.currentUser().currentUserRole() == u"owner";
    _pages->setCurrentIndex(owner ? 1 : 0);
    if (!owner) {
        // Nobody else reads the team's changes: stop the query, not only hide it.
        delete _watch;
        // Must be cleared with the deletion: the test further down would otherwise take the dead
        // pointer for a running query, and a returning owner would get no new one.
        _watch = nullptr;
        // A later owner session then starts from the loading state rather than from the rows read
        // before.
        _view->showLoading();
        return;
    }
    // changed also fires while the role stays the same; the running watch is kept instead of
    // starting a second one.
    if (_watch)
        return;
    _watch = _services.db().watch<std::vector<MovementEntry>>(
        AuditLogRepository::ownerActivityTables(), this,
        [](Repositories& repositories) { return repositories.auditLog().ownerActivity(); },
        [this](const std::vector<MovementEntry>& rows) { showRows(rows); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

void OwnerActivityScreen::showRows(const std::vector<MovementEntry>& rows)
{
    // Each result is the whole list, not a difference, so the old rows go first; clear() also
    // deletes the widgets set on them.
    _list->clear();
    for (const MovementEntry& entry : rows) {
        auto* item = new QListWidgetItem(_list);
        QWidget* tile = activityTile(entry);
        // The list does not take a row's height from its item widget, so the tile's size must be
        // copied to the item.
        item->setSizeHint(tile->sizeHint());
        _list->setItemWidget(item, tile);
    }
    // An empty result is still a successful one: it shows the message in place of the list, within
    // the view's content.
    qobject_cast<QStackedWidget*>(_view->content())->setCurrentIndex(rows.empty() ? 1 : 0);
    _view->showContent();
}

} // namespace korvel
