/*
 * Creates membership plans as products and sells them to clients as memberships with an end date.
 * The plan's length travels in the product's presentation value: createPlan stores it and
 * planDurationDays reads it back when sellPlanToClient works out the end. A sale asks
 * currentMembership for a membership still running, then either moves that row's end forward or
 * inserts a row that starts now. Both writing methods do their lookups and writes inside one
 * transaction on the shared connection, so a failure part way leaves nothing behind.
 */
#include "repositories/membership_repository.h"

#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "repositories/audit_log_repository.h"
#include "repositories/category_repository.h"
#include "repositories/client_repository.h"
#include "repositories/product_repository.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

const QString planCategoryName = QStringLiteral("Membresías");
constexpr int defaultPlanDays = 30;
constexpr qint64 secondsPerDay = 86'400;

// Drops the fraction of a second: 10:15:30.750 less 750 ms gives 10:15:30.000.
QDateTime wholeSeconds(const QDateTime& instant)
{
    return instant.addMSecs(-instant.time().msec());
}

} // namespace

MembershipRepository::MembershipRepository(const RepositoryContext& context, CategoryRepository& categories,
                                           ProductRepository& products, ClientRepository& clients,
                                           AuditLogRepository& auditLog)
    : _context(context)
    , _database(context.database)
    , _categories(categories)
    , _products(products)
    , _clients(clients)
    , _auditLog(auditLog)
{ }

Product MembershipRepository::createPlan(const QString& name, qint64 priceCents, int days)
{
    // One transaction: a product that fails leaves no category created for it.
    return _database.connection().transaction([&] {
        NewProduct plan;
        // The free code is looked up inside the transaction that inserts the product, so the check
        // and the insert belong to the same unit of work.
        plan.codes = {{uniquePlanCode(_codeFor(name)), QStringLiteral("internal")}};
        plan.name = name;
        plan.salePriceCents = priceCents;
        plan.itemType = QStringLiteral("membership");
        plan.unit = QStringLiteral("servicio");
        plan.inventoryMode = QStringLiteral("shared");
        // An int fits a double exactly, so the days read back unchanged up to the million-day
        // bound in planDurationDays.
        plan.presentationValue = double(days);
        plan.presentationUnit = QStringLiteral("días");
        plan.categoryId = _categoryId();
        return _products.create(plan);
    });
}

std::vector<Product> MembershipRepository::watchPlans()
{
    // The rowid keeps plans with the same name in a stable order.
    return _database.connection().select<ProductsTable>(
        QStringLiteral("SELECT * FROM products WHERE item_type = 'membership' AND archived = 0"
                       " ORDER BY name COLLATE BINARY, rowid"));
}

Membership MembershipRepository::sellPlanToClient(const QString& clientId, const Product& plan)
{
    const QDateTime now = wholeSeconds(_context.clock.now());
    const int days = planDurationDays(plan);
    SqlConnection& db = _database.connection();
    return db.transaction([&] {
        const std::optional<Membership> current = currentMembership(clientId, now);
        const QDateTime base = current ? current->endDate : now;
        // A day is a fixed 24 hours, so 30 days add 2,592,000 seconds and the local hour can shift
        // across a clock change. The widening to qint64 matters because a million days in seconds
        // exceeds 32 bits.
        const QDateTime end = base.addSecs(qint64(days) * secondsPerDay);
        const QString id = current ? current->id : newRowId();
        if (current) {
            // The renewed row takes the id and name of the plan just sold, so it shows the latest
            // plan rather than the first.
            MembershipsCompanion change;
            change.planProductId = plan.id;
            change.planNameSnapshot = plan.name;
            change.endDate = end;
            change.updatedAt = now;
            db.update(MembershipsTable(), change, QStringLiteral("id = ?"), {id});
        } else {
            MembershipsCompanion row = MembershipsCompanion::insert(id, clientId, plan.name, now, end);
            row.planProductId = plan.id;
            row.createdAt = now;
            row.updatedAt = now;
            db.insert(MembershipsTable(), row);
        }
        _auditLog.record(id, QStringLiteral("membership"),
                         {.fieldName = QStringLiteral("endDate"),
                          .newValue = end.toLocalTime().toString(Qt::ISODateWithMs),
                          .reason = (current ? QStringLiteral("Renovación: ") : QStringLiteral("Membresía nueva: "))
                              + plan.name});
        // The dereference relies on the row having been found or inserted under this id earlier in
        // the same transaction.
        return *db.selectOne<MembershipsTable>(QStringLiteral("SELECT * FROM memberships WHERE id = ?"), {id});
    });
}

std::optional<Membership> MembershipRepository::currentMembership(const QString& clientId, const QDateTime& instant)
{
    // Memberships arrive latest end first, so the first active one is the one that runs longest,
    // and a renewal extends from there.
    for (Membership& membership : _clients.memberships(clientId)) {
        if (ClientRepository::isMembershipActive(membership, instant))
            return std::move(membership);
    }
    return std::nullopt;
}

std::vector<Membership> MembershipRepository::watchForClient(const QString& clientId)
{
    return _clients.memberships(clientId);
}

int MembershipRepository::planDurationDays(const Product& plan)
{
    // NaN would pass through the clamp below and make the int conversion undefined, so non-finite
    // values count as no length at all.
    if (!plan.presentationValue || !std::isfinite(*plan.presentationValue))
        return defaultPlanDays;
    // Beyond a million days the length means nothing more; the bound keeps the conversion defined.
    return int(std::round(std::clamp(*plan.presentationValue, -1e6, 1e6)));
}

// Accented letters are dropped, not converted: "Día" becomes "DÍA", keeps "DA" and yields MBDAXX.
// A name with nothing usable yields MBXXXX.
QString MembershipRepository::_codeFor(const QString& name)
{
    QString letters;
    for (const QChar c : name.toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            letters += c;
    }
    while (letters.size() < 4)
        letters += u'X';
    return QStringLiteral("MB") + letters.left(4);
}

QString MembershipRepository::uniquePlanCode(const QString& base)
{
    // The till finds a plan by its code: two plans (or a plan and any product) must never share one, so a
    // name that reduces to a code already in use takes the first free number after it (MBMENS2, MBMENS3...).
    SqlConnection& db = _database.connection();
    // The query returns a row only when the code is in use, so having a value means taken. Case is
    // ignored: "mbmens" blocks MBMENS.
    const auto taken = [&db](const QString& code) {
        return db
            .scalar(QStringLiteral("SELECT 1 WHERE EXISTS (SELECT 1 FROM product_codes WHERE code = ?1 COLLATE NOCASE)"
                                   " OR EXISTS (SELECT 1 FROM products WHERE internal_code = ?1 COLLATE NOCASE)"),
                    {code})
            .has_value();
    };
    QString code = base;
    // Each candidate is built from the base, not from the previous candidate, so the numbers do
    // not pile up.
    for (int suffix = 2; taken(code); ++suffix)
        code = base + QString::number(suffix);
    return code;
}

QString MembershipRepository::_categoryId()
{
    // Comparing in Qt folds the accented letter too, so a category named "MEMBRESÍAS" is reused
    // rather than duplicated.
    const QString wanted = planCategoryName.toLower();
    for (const Category& category : _categories.getAll(true)) {
        if (category.name.toLower() == wanted)
            return category.id;
    }
    return _categories.create(planCategoryName).id;
}

} // namespace korvel
