/*
 * Shows the audit rows of one entity as a list that follows the database. The constructor sets up
 * a watch: its query reads the rows and swaps family ids for names, its result goes to showRows(),
 * and its failure goes to the AsyncView, which switches between loading, error and content. Each
 * result builds a fresh content widget, with entryTexts() and fieldLabel() turning a stored row
 * into the strings of one entry.
 */
#include "shared/widgets/audit_history_list.h"

#include "core/catalog/audit_value_text.h"
#include "repositories/audit_log_repository.h"
#include "repositories/family_repository.h"
#include "repositories/repositories.h"
#include "repositories/repository_runner.h"
#include "shared/widgets/async_view.h"

#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

namespace korvel {

namespace {

QLabel* mutedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("muted"));
    label->setWordWrap(true);
    return label;
}

/**
 * The rows of an entity's history as an owner reads them: a family is named by its name, not by its id (an id whose
 * family is gone stays as stored).
 */
std::vector<AuditLog> withFamilyNames(Repositories& r, std::vector<AuditLog> rows)
{
    // Keeps one answer per id, so a family that appears in many rows is read once per query. A
    // missing family is kept too, with its id as the name.
    QHash<QString, QString> names;
    const auto named = [&](std::optional<QString>& value) {
        // An unset or empty value stays as it is: entryTexts() tells an unset value from a set
        // one, so it must not be filled in here.
        if (!value || value->isEmpty())
            return;
        if (!names.contains(*value)) {
            const std::optional<Family> family = r.families().getById(*value);
            names.insert(*value, family ? family->name : *value);
        }
        value = names.value(*value);
    };
    for (AuditLog& row : rows) {
        // A row without a field name also compares unequal here and is skipped.
        if (row.fieldName != QStringLiteral("familyId"))
            continue;
        named(row.oldValue);
        named(row.newValue);
    }
    return rows;
}

} // namespace

AuditHistoryList::AuditHistoryList(RepositoryRunner& db, const QString& entityType, const QString& entityId,
                                   QWidget* parent)
    : QWidget(parent)
    , _view(new AsyncView(nullptr, this))
{
    setObjectName(QStringLiteral("auditHistoryList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);
    // The family tables are watched as well because the rows show family names; with the audit
    // tables alone, a renamed family would keep its old name on screen.
    db.watch<std::vector<AuditLog>>(
        AuditLogRepository::forEntityTables() + FamilyRepository::tables(), this,
        [entityType, entityId](Repositories& r) {
            return withFamilyNames(r, r.auditLog().forEntity(entityType, entityId));
        },
        [this](const std::vector<AuditLog>& rows) { showRows(rows); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

QString AuditHistoryList::fieldLabel(const QString& fieldName)
{
    static const QHash<QString, QString> labels {
        {QStringLiteral("name"), QStringLiteral("Nombre")},
        {QStringLiteral("salePriceCents"), QStringLiteral("Precio de venta")},
        {QStringLiteral("costPriceCents"), QStringLiteral("Costo")},
        {QStringLiteral("suggestedSalePriceCents"), QStringLiteral("Precio de venta sugerido")},
        {QStringLiteral("suggestedCostPriceCents"), QStringLiteral("Precio de compra sugerido")},
        {QStringLiteral("suggestedMarginBps"), QStringLiteral("Margen sugerido")},
        {QStringLiteral("wholesalePriceCents"), QStringLiteral("Precio de mayoreo")},
        {QStringLiteral("taxRateBps"), QStringLiteral("Impuesto")},
        {QStringLiteral("categoryId"), QStringLiteral("Categoría")},
        {QStringLiteral("active"), QStringLiteral("Activo")},
        {QStringLiteral("inventoryMode"), QStringLiteral("Modo de inventario")},
        {QStringLiteral("familyId"), QStringLiteral("Familia")},
        {QStringLiteral("archived"), QStringLiteral("Archivado")},
        {QStringLiteral("quantity"), QStringLiteral("Cantidad")},
        {QStringLiteral("code"), QStringLiteral("Código")},
    };
    // A field missing from the table reads as its stored name, so a newly audited field still
    // shows up, only untranslated.
    return labels.value(fieldName, fieldName);
}

AuditHistoryList::EntryTexts AuditHistoryList::entryTexts(const AuditLog& row)
{
    QString change;
    if (row.fieldName) {
        const QString& field = *row.fieldName;
        change = fieldLabel(field) + QStringLiteral(": ");
        // An unset old value drops the arrow and an unset new value reads as a dash: for "name", A
        // to B gives "Nombre: A → B", no old value gives "Nombre: B", and no new value gives
        // "Nombre: A → —".
        if (row.oldValue)
            change += AuditValueText::value(field, *row.oldValue) + QStringLiteral(" → ");
        change += row.newValue ? AuditValueText::value(field, *row.newValue) : QStringLiteral("—");
    }
    EntryTexts texts;
    const QString reason = AuditValueText::reason(row.reason.value_or(QString()));
    // The title is the first text available: the reason, then the change, then a fixed phrase for
    // a row that has neither.
    texts.title = !reason.isEmpty() ? reason : !change.isEmpty() ? change : QStringLiteral("Cambio registrado");
    // Filled only when the reason took the title; otherwise the change is already the title and
    // would appear twice.
    if (!reason.isEmpty())
        texts.change = change;
    texts.time = row.createdAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    return texts;
}

void AuditHistoryList::showRows(const std::vector<AuditLog>& rows)
{
    // Created without a parent: setContent() below hands it to the view, which schedules the
    // previous list for deletion.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (rows.empty())
        layout->addWidget(mutedLabel(QStringLiteral("Sin cambios registrados todavía."), content));
    for (const AuditLog& row : rows) {
        const EntryTexts texts = entryTexts(row);
        auto* entry = new QWidget(content);
        auto* entryLayout = new QVBoxLayout(entry);
        entryLayout->setContentsMargins(0, 8, 0, 8);
        entryLayout->setSpacing(2);
        auto* title = new QLabel(texts.title, entry);
        title->setWordWrap(true);
        title->setStyleSheet(QStringLiteral("font-weight: 700;"));
        entryLayout->addWidget(title);
        if (!texts.change.isEmpty())
            entryLayout->addWidget(mutedLabel(texts.change, entry));
        QLabel* time = mutedLabel(texts.time, entry);
        time->setStyleSheet(QStringLiteral("font-size: 12pt;"));
        entryLayout->addWidget(time);
        layout->addWidget(entry);
        auto* divider = new QFrame(content);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        layout->addWidget(divider);
    }
    _view->setContent(content);
    // Needed after every result, since the view may still be on its loading or error page, and
    // replacing the content does not select the new one.
    _view->showContent();
}

} // namespace korvel
