/*
 * Covers product categories and the departments they are filed under. The first group changes
 * categories through the repository and checks the rows left in the categories and audit_logs
 * tables, including that a change and its audit row succeed or fail as one. The second group needs
 * no database: it stores department overrides in a preferences file and passes the loaded map to
 * departmentOf, which falls back on the category's name when the map has no entry for it.
 */
#include "repositories/category_department_overrides_repository.h"
#include "repositories/category_repository.h"
#include "product_test_fixture.h"
#include "korvel_register_shared/preferences.h"

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

class CategoryRepositoryTest : public RepositoryTest
{
protected:
    // Sets the user and device that the audit rows are expected to carry.
    CategoryRepositoryTest() { repositories.setActing({u"u-1"_s, u"KV-TEST"_s}); }

    CategoryRepository& categories() { return repositories.categories(); }

    std::vector<AuditLog> categoryRows()
    {
        // Limited to category rows, so those written for products do not get in the way. Rowid
        // order gives the order of writing.
        return db.select<AuditLogsTable>(
            u"SELECT * FROM audit_logs WHERE entity_type = 'category' ORDER BY rowid"_s);
    }

    static QStringList namesOf(const std::vector<Category>& list)
    {
        QStringList names;
        for (const Category& category : list)
            names.append(category.name);
        return names;
    }

    void addProductIn(const Category& category, bool archived)
    {
        // The product is created active and then archived if asked, so both kinds are tied to the
        // category in the same way.
        const Product product = repositories.products().create(
            {.name = u"Queso"_s, .salePriceCents = 100, .unit = u"pieza"_s, .categoryId = category.id});
        if (archived)
            repositories.products().archive(product, {});
    }
};

} // namespace

TEST_F(CategoryRepositoryTest, EachChangeWritesItsAuditRowWithTheActingParty)
{
    const Category created = categories().create(u" Lácteos "_s);
    // The surrounding spaces are kept, so the repository stores the name as typed.
    EXPECT_EQ(created.name, u" Lácteos "_s);
    EXPECT_FALSE(created.archived);
    // The created object is not refreshed by these calls and keeps its first name and flag. That
    // shows in the expected rows: the deletion records " Lácteos " as the old value although the
    // category had been renamed by then.
    categories().rename(created, u"Lácteos"_s);
    categories().archive(created);
    categories().unarchive(created);
    EXPECT_TRUE(categories().deleteIfUnused(created));
    EXPECT_EQ(count(u"categories"_s), 0);

    // An empty optional stands for a column without a value, which is not the same as an empty
    // text.
    struct Expected
    {
        QString field;
        std::optional<QString> oldValue;
        std::optional<QString> newValue;
        std::optional<QString> reason;
    };
    const std::vector<Expected> expected {
        {u"name"_s, {}, u" Lácteos "_s, u"Categoría creada"_s},
        {u"name"_s, u" Lácteos "_s, u"Lácteos"_s, {}},
        {u"archived"_s, u"false"_s, u"true"_s, {}},
        {u"archived"_s, u"true"_s, u"false"_s, {}},
        {u"deleted"_s, u" Lácteos "_s, {}, u"Categoría borrada"_s},
    };
    const std::vector<AuditLog> rows = categoryRows();
    // An ASSERT, because the loop uses one index for both lists.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].entityId, created.id);
        EXPECT_EQ(rows[i].fieldName, expected[i].field);
        EXPECT_EQ(rows[i].oldValue, expected[i].oldValue);
        EXPECT_EQ(rows[i].newValue, expected[i].newValue);
        EXPECT_EQ(rows[i].reason, expected[i].reason);
        EXPECT_EQ(rows[i].userId, u"u-1"_s);
        EXPECT_EQ(rows[i].deviceId, u"KV-TEST"_s);
    }
}

TEST_F(CategoryRepositoryTest, ListsByNameWithArchivedOnlyWhenAsked)
{
    const Category carnes = categories().create(u"Carnes"_s);
    categories().create(u"Bebidas"_s);
    categories().create(u"Bebidas"_s);  // duplicate names are accepted
    const Category abarrotes = categories().create(u"Abarrotes"_s);
    categories().archive(abarrotes);
    // A rename may also take a name already in use, which makes this the third Bebidas.
    categories().rename(carnes, u"Bebidas"_s);
    EXPECT_EQ(namesOf(categories().getAll()), QStringList({u"Bebidas"_s, u"Bebidas"_s, u"Bebidas"_s}));
    // The archived category is left out of the plain list but takes its alphabetical place when
    // asked for.
    EXPECT_EQ(namesOf(categories().getAll(true)).first(), u"Abarrotes"_s);
    EXPECT_EQ(categories().getAll(true).size(), 4u);
}

TEST_F(CategoryRepositoryTest, ACategoryUsedByAnyProductIsNotDeleted)
{
    const Category usedByArchived = categories().create(u"Quesos"_s);
    addProductIn(usedByArchived, true);
    const Category usedByActive = categories().create(u"Cremas"_s);
    addProductIn(usedByActive, false);
    // Taken after the setup, whose own audit rows are thus included. The two refused deletions
    // must add none.
    const qint64 auditRows = count(u"audit_logs"_s);
    EXPECT_FALSE(categories().deleteIfUnused(usedByArchived));
    EXPECT_FALSE(categories().deleteIfUnused(usedByActive));
    EXPECT_EQ(count(u"categories"_s), 2);
    EXPECT_EQ(count(u"audit_logs"_s), auditRows);
}

TEST_F(CategoryRepositoryTest, AChangeAndItsAuditRowCommitTogether)
{
    const Category category = categories().create(u"Botanas"_s);
    // Makes each later audit insert fail. It is added after Botanas is created, since that call
    // needs its own audit row to go through.
    db.execute(u"CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_logs BEGIN SELECT RAISE(ABORT, 'x'); END"_s);
    EXPECT_ANY_THROW(categories().rename(category, u"Dulces"_s));
    EXPECT_ANY_THROW(categories().archive(category));
    EXPECT_ANY_THROW(categories().deleteIfUnused(category));
    EXPECT_ANY_THROW(categories().create(u"Nueva"_s));
    // One check covers all four failures: a kept rename would show Dulces, a kept archive or
    // deletion would empty the list, and a kept creation would add Nueva.
    EXPECT_EQ(namesOf(categories().getAll()), QStringList({u"Botanas"_s}));
}

TEST_F(CategoryRepositoryTest, DefaultCategoriesAreCreatedOnceInTheirOrder)
{
    const std::vector<Category> first = categories().ensureDefaultBusinessCategories();
    EXPECT_EQ(namesOf(first), CategoryRepository::defaultBusinessCategoryNames());
    // One audit row for each of the 13 categories created. The second call finds them all present
    // and returns an empty list.
    EXPECT_EQ(categoryRows().size(), 13u);
    EXPECT_TRUE(categories().ensureDefaultBusinessCategories().empty());

    // Matched by position with the default names, so a change in their order or number has to be
    // repeated here.
    const QStringList expectedDepartments {u"produce"_s, u"produce"_s, u"produce"_s,   u"produce"_s, u"produce"_s,
                                           u"produce"_s, u"grocery"_s, u"beverage"_s, u"snack"_s,   u"dairy"_s,
                                           u"meat"_s,    u"bakery"_s,  u"household"_s};
    // The empty map means no overrides, so each department is derived from the category itself.
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(CategoryDepartmentOverridesRepository::departmentOf(first[i], {}), expectedDepartments[int(i)])
            << first[i].name.toStdString();
}

TEST_F(CategoryRepositoryTest, ExistingNamesInAnyFormStopADefault)
{
    // Four ways in which a default can already exist: archived, in capitals, with a full stop at
    // the end, and without its accent. Each blocks its default, which leaves 13 - 4 = 9 to create.
    categories().archive(categories().create(u"Carnes"_s));
    categories().create(u"VERDURAS"_s);
    categories().create(u"frutas."_s);
    categories().create(u"Lacteos"_s);
    const QStringList created = namesOf(categories().ensureDefaultBusinessCategories());
    EXPECT_EQ(created.size(), 9);
    for (const QString& name : {u"Carnes"_s, u"Verduras"_s, u"Frutas"_s, u"Lácteos"_s})
        EXPECT_FALSE(created.contains(name)) << name.toStdString();
}

namespace {

// The declaration order matters: the folder supplies the path for the preferences, and the
// overrides are built on the preferences.
class CategoryDepartmentOverridesTest : public ::testing::Test
{
protected:
    TempFolder folder;
    Preferences preferences {folder.filePath(u"korvel_pos.ini"_s)};
    CategoryDepartmentOverridesRepository overrides {preferences};
};

} // namespace

TEST_F(CategoryDepartmentOverridesTest, AnOverrideReplacesTheNamedDepartmentUntilCleared)
{
    const Category category {.id = u"c-1"_s, .name = u"Lácteos y huevo"_s};
    // With nothing stored, the department comes from the name, and "Lácteos y huevo" gives dairy.
    EXPECT_EQ(CategoryDepartmentOverridesRepository::departmentOf(category, overrides.load()), u"dairy"_s);
    overrides.setOverride(category.id, u"grocery"_s);
    EXPECT_EQ(CategoryDepartmentOverridesRepository::departmentOf(category, overrides.load()), u"grocery"_s);
    // An empty value removes the override, and the department from the name applies again. As it
    // was the last one, the preference key itself must go too.
    overrides.setOverride(category.id, std::nullopt);
    EXPECT_EQ(CategoryDepartmentOverridesRepository::departmentOf(category, overrides.load()), u"dairy"_s);
    EXPECT_FALSE(preferences.contains(PreferenceKey::CategoryDepartmentOverrides));
}

TEST_F(CategoryDepartmentOverridesTest, StoredSortedAndReadLeniently)
{
    // The ids are set in reverse order so that the stored list shows the sorting: a1 comes before
    // b2.
    overrides.setOverride(u"b2"_s, u"meat"_s);
    overrides.setOverride(u"a1"_s, u"grocery"_s);
    EXPECT_EQ(preferences.stringListValue(PreferenceKey::CategoryDepartmentOverrides),
              QStringList({u"a1=grocery"_s, u"b2=meat"_s}));

    // The first three entries lack an equals sign, an id and a department, and are ignored.
    // "d4=a=b" is split at the first equals sign, which gives "a=b". For the repeated e5 the later
    // entry wins.
    preferences.setStringList(PreferenceKey::CategoryDepartmentOverrides,
                              {u"sin-igual"_s, u"=meat"_s, u"c3="_s, u"d4=a=b"_s, u"e5=dairy"_s, u"e5=snack"_s});
    const QMap<QString, QString> expected {{u"d4"_s, u"a=b"_s}, {u"e5"_s, u"snack"_s}};
    EXPECT_EQ(overrides.load(), expected);
    // The next change drops what could not be read.
    overrides.setOverride(u"f6"_s, u"other"_s);
    // Saving writes back the loaded map plus the new entry, so the six stored texts become two and
    // f6 makes three. The repeated e5 is reduced to its last value.
    EXPECT_EQ(preferences.stringListValue(PreferenceKey::CategoryDepartmentOverrides),
              QStringList({u"d4=a=b"_s, u"e5=snack"_s, u"f6=other"_s}));
}
