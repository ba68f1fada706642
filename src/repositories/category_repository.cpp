/*
 * Stores product categories and logs what happens to them. A change opens a transaction, writes
 * the categories table and calls record() inside it, so a failure of either undoes both. Reads go
 * straight to the connection. The default categories are created through the same create(), so
 * they are logged like those made by hand.
 */
#include "repositories/category_repository.h"

#include "core/utils/business_categories.h"
#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "repositories/audit_log_repository.h"

#include <QHash>

namespace korvel {

namespace {

const QString categoryEntity = QStringLiteral("category");

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

CategoryRepository::CategoryRepository(const RepositoryContext& context, AuditLogRepository& auditLog)
    : _context(context)
    , _auditLog(auditLog)
{ }

SqlConnection& CategoryRepository::db()
{
    return _context.database.connection();
}

// Opens no transaction of its own: call it inside the one that makes the change, or the two could
// part.
void CategoryRepository::record(const QString& categoryId, const QString& field,
                                const std::optional<QString>& oldValue, const std::optional<QString>& newValue,
                                const std::optional<QString>& reason)
{
    _auditLog.recordByActing(categoryId, categoryEntity,
                             {.fieldName = field, .oldValue = oldValue, .newValue = newValue, .reason = reason});
}

Category CategoryRepository::create(const QString& name)
{
    const QString id = newRowId();
    CategoriesCompanion row = CategoriesCompanion::insert(id, name);
    row.createdAt = _context.clock.now();
    row.updatedAt = _context.clock.now();
    db().transaction([&] {
        db().insert(CategoriesTable(), row);
        record(id, QStringLiteral("name"), std::nullopt, name, QStringLiteral("Categoría creada"));
    });
    // Dereferenced unchecked because the row was committed just above. Reading it back also brings
    // the columns not set here.
    return *db().selectOne<CategoriesTable>(QStringLiteral("SELECT * FROM categories WHERE id = ?"), {id});
}

std::vector<Category> CategoryRepository::getAll(bool includeArchived)
{
    // With true bound to ?1 the condition holds for every row; with false only "archived = 0"
    // decides.
    return db().select<CategoriesTable>(
        QStringLiteral("SELECT * FROM categories WHERE ?1 OR archived = 0 ORDER BY name"), {includeArchived});
}

QSet<QString> CategoryRepository::tables()
{
    return {QStringLiteral("categories")};
}

void CategoryRepository::rename(const Category& category, const QString& newName)
{
    // Only the fields set on the companion are written, so the other columns stay. The logged old
    // name comes from the caller's Category, which should therefore be freshly read.
    CategoriesCompanion row;
    row.name = newName;
    row.updatedAt = _context.clock.now();
    db().transaction([&] {
        db().update(CategoriesTable(), row, QStringLiteral("id = ?"), {category.id});
        record(category.id, QStringLiteral("name"), category.name, newName);
    });
}

void CategoryRepository::archive(const Category& category)
{
    setArchived(category, true);
}

void CategoryRepository::unarchive(const Category& category)
{
    setArchived(category, false);
}

void CategoryRepository::setArchived(const Category& category, bool archived)
{
    CategoriesCompanion row;
    row.archived = archived;
    row.updatedAt = _context.clock.now();
    db().transaction([&] {
        db().update(CategoriesTable(), row, QStringLiteral("id = ?"), {category.id});
        // The old flag is derived, not read: archiving logs "false" to "true", unarchiving the
        // reverse.
        record(category.id, QStringLiteral("archived"), flagText(!archived), flagText(archived));
    });
}

bool CategoryRepository::deleteIfUnused(const Category& category)
{
    bool deleted = false;
    db().transaction([&] {
        // Counted inside the transaction, so no product can join the category between check and
        // delete. A count yields a row even when nothing matches, hence the unchecked dereference.
        const qint64 users = db().scalar(QStringLiteral("SELECT count(id) FROM products WHERE category_id = ?"),
                                         {category.id})
                                 ->toInteger();
        // Leaves only the lambda; deleted stays false and becomes the answer.
        if (users > 0)
            return;
        db().execute(QStringLiteral("DELETE FROM categories WHERE id = ?"), {category.id});
        record(category.id, QStringLiteral("deleted"), category.name, std::nullopt,
               QStringLiteral("Categoría borrada"));
        deleted = true;
    });
    return deleted;
}

const QStringList& CategoryRepository::defaultBusinessCategoryNames()
{
    static const QStringList names {
        QStringLiteral("Verduras"),       QStringLiteral("Frutas"),         QStringLiteral("Hierbas"),
        QStringLiteral("Chiles secos"),   QStringLiteral("Chiles frescos"), QStringLiteral("Tubérculos"),
        QStringLiteral("Abarrotes"),      QStringLiteral("Bebidas"),        QStringLiteral("Botanas"),
        QStringLiteral("Lácteos"),        QStringLiteral("Carnes"),         QStringLiteral("Panadería"),
        QStringLiteral("Hogar y limpieza"),
    };
    return names;
}

std::vector<Category> CategoryRepository::ensureDefaultBusinessCategories()
{
    QSet<QString> present;
    // Archived categories are included so that a default the shop has archived is not created a
    // second time.
    for (const Category& category : getAll(true))
        present.insert(normalizeBusinessCategoryText(category.name));
    std::vector<Category> created;
    for (const QString& name : defaultBusinessCategoryNames()) {
        const QString key = normalizeBusinessCategoryText(name);
        if (present.contains(key))
            continue;
        created.push_back(create(name));
        // Keeps two default names with the same normalised form from both being created.
        present.insert(key);
    }
    return created;
}

} // namespace korvel
