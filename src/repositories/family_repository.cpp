#include "repositories/family_repository.h"

#include "database/korvel_database.h"

namespace korvel {

FamilyRepository::FamilyRepository(const RepositoryContext& context)
    : _context(context)
{ }

SqlConnection& FamilyRepository::db()
{
    return _context.database.connection();
}

std::vector<Family> FamilyRepository::getAll()
{
    return db().select<FamiliesTable>(QStringLiteral("SELECT * FROM families WHERE archived = 0 ORDER BY name, rowid"));
}

std::optional<Family> FamilyRepository::getById(const QString& familyId)
{
    return db().selectOne<FamiliesTable>(QStringLiteral("SELECT * FROM families WHERE id = ?"), {familyId});
}

QSet<QString> FamilyRepository::tables()
{
    return {QStringLiteral("families")};
}

} // namespace korvel
