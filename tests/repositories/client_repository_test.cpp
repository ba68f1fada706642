/*
 * Checks how clients, their memberships and their per-product prices are stored, listed and
 * audited. Most steps write through a repository and read back through it, while memberships,
 * products and faults are put into the database directly so that a test can choose exact dates,
 * flags and failures. The clock is stepped with advance before a second write, which lets a kept
 * creation time be told from a fresh update time. A trigger that refuses audit rows shows that a
 * client and its audit row are written together or not at all.
 */
#include "repositories/client_pricing_repository.h"
#include "repositories/client_repository.h"
#include "repository_test_fixture.h"

#include <map>
#include <tuple>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

class ClientRepositoryTest : public RepositoryTest
{
protected:
    // The audit rows of clients name nobody even while somebody acts.
    ClientRepositoryTest() { repositories.setActing({u"u-1"_s, u"KV-TEST"_s}); }

    ClientRepository& clients() { return repositories.clients(); }
    ClientPricingRepository& prices() { return repositories.clientPricing(); }
    // Dereferences the lookup at once, so the id must belong to a stored client; an archived one
    // still counts.
    Client stored(const QString& id) { return *clients().byId(id); }
    // The tests read rows[0] as the latest change, so they rely on the newest row coming first.
    std::vector<AuditLog> history(const QString& id) { return audit().forEntity(u"client"_s, id); }

    // The INT- text is built from the id, so p-1 gets INT-p-1 and products with different ids
    // differ there too.
    void addProduct(const QString& id, const QString& name)
    {
        db.insert(ProductsTable(), ProductsCompanion::insert(id, u"INT-"_s + id, name, 1000));
    }

    // RAISE(ABORT) undoes the refused insert alone, not earlier statements of the transaction, so
    // a client row written before its audit row goes away only if the repository rolls back. The
    // trigger stays for the rest of the test.
    void failAuditWrites()
    {
        db.execute(u"CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_logs"
                   " BEGIN SELECT RAISE(ABORT, 'sin historial'); END"_s);
    }
};

TEST_F(ClientRepositoryTest, OnlyCreationRenameAndArchiveWriteAuditRows)
{
    const Client ana = clients().create({.name = u"ana"_s, .phone = u"555"_s, .discountBps = 1000});
    EXPECT_EQ(std::tuple(ana.name, ana.phone, ana.notes, ana.discountBps, ana.archived),
              std::tuple(u"ana"_s, std::optional(u"555"_s), std::optional<QString>(), std::optional<qint64>(1000), false));
    EXPECT_EQ(ana.createdAt, now);
    auto rows = history(ana.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::tuple(rows[0].fieldName, rows[0].newValue, rows[0].reason, rows[0].userId, rows[0].deviceId),
              std::tuple(std::optional<QString>(), std::optional(u"ana"_s), std::optional(u"Cliente creado"_s),
                         std::optional<QString>(), std::optional<QString>()));

    struct Case
    {
        const char* what;
        ClientFields fields;
        size_t auditRows;
    };
    // Without this step the creation time would satisfy the updatedAt check below even if update
    // never wrote it.
    advance(60);
    for (const Case& c : {
             // The name stays the same, so the count stays at the one creation row. A discount of
             // 0 must come back as 0, not as absent.
             Case {"phone, notes and discount", {.name = u"ana"_s, .phone = u"556"_s, .notes = u"VIP"_s, .discountBps = 0}, 1},
             Case {"absent values clear", {.name = u"ana"_s}, 1},
             Case {"a change of case is a rename", {.name = u"Ana"_s}, 2},
         }) {
        clients().update(stored(ana.id), c.fields);
        const Client after = stored(ana.id);
        EXPECT_EQ(std::tuple(after.name, after.phone, after.notes, after.discountBps),
                  std::tuple(c.fields.name, c.fields.phone, c.fields.notes, c.fields.discountBps))
            << c.what;
        EXPECT_EQ(after.updatedAt, now) << c.what;
        EXPECT_EQ(history(ana.id).size(), c.auditRows) << c.what;
    }
    rows = history(ana.id);
    EXPECT_EQ(std::tuple(rows[0].fieldName, rows[0].oldValue, rows[0].newValue, rows[0].userId),
              std::tuple(std::optional(u"name"_s), std::optional(u"ana"_s), std::optional(u"Ana"_s),
                         std::optional<QString>()));

    clients().setArchived(stored(ana.id));
    rows = history(ana.id);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::tuple(rows[0].fieldName, rows[0].oldValue, rows[0].newValue),
              std::tuple(std::optional(u"archived"_s), std::optional(u"false"_s), std::optional(u"true"_s)));
    EXPECT_TRUE(clients().activeClients().empty());
    EXPECT_TRUE(stored(ana.id).archived) << "an archived client is still found by id";
}

TEST_F(ClientRepositoryTest, AFailingAuditWriteLeavesTheClientUnchanged)
{
    const Client ana = clients().create({.name = u"Ana"_s});
    failAuditWrites();
    EXPECT_ANY_THROW(clients().create({.name = u"Beto"_s}));
    // The name has to change here: an update of the phone alone writes no audit row, so the
    // trigger would not stop it.
    EXPECT_ANY_THROW(clients().update(ana, {.name = u"Ana María"_s, .phone = u"555"_s}));
    EXPECT_ANY_THROW(clients().setArchived(ana));
    EXPECT_EQ(count(u"clients"_s), 1);
    EXPECT_EQ(stored(ana.id), ana);
}

TEST_F(ClientRepositoryTest, ClientsAreListedInBinaryNameOrder)
{
    // Binary order compares code points: Z (U+005A) comes before a (U+0061), and Á (U+00C1) comes
    // after every ASCII letter.
    for (const QString& name : {u"ana"_s, u"Ángel"_s, u"Zoe"_s, u"beto"_s})
        clients().create({.name = name});
    std::vector<QString> names;
    for (const Client& client : clients().activeClients())
        names.push_back(client.name);
    EXPECT_EQ(names, (std::vector<QString> {u"Zoe"_s, u"ana"_s, u"beto"_s, u"Ángel"_s}));
}

TEST_F(ClientRepositoryTest, TheLatestMembershipOfEachClientIsTheFirstOfItsOwnList)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const auto add = [&](const QString& id, const QString& client, int days) {
        db.insert(MembershipsTable(), MembershipsCompanion::insert(id, client, u"Plan "_s + id, start,
                                                                   start.addDays(days)));
    };
    // Ana: a later end wins over a later write. Beto: two equal ends, the last written wins. Carla: one.
    add(u"a-long"_s, u"ana"_s, 30);
    // Written after a-long but ending 29 days earlier, so picking the last written row would give
    // the wrong membership.
    add(u"a-short"_s, u"ana"_s, 1);
    add(u"b-first"_s, u"beto"_s, 7);
    add(u"b-second"_s, u"beto"_s, 7);
    add(u"c-only"_s, u"carla"_s, 2);
    std::map<QString, QString> latest;
    for (const Membership& membership : clients().latestMemberships())
        EXPECT_TRUE(latest.emplace(membership.clientId, membership.id).second) << "one row per client";
    EXPECT_EQ(latest, (std::map<QString, QString> {{u"ana"_s, u"a-long"_s}, {u"beto"_s, u"b-second"_s},
                                                   {u"carla"_s, u"c-only"_s}}));
    for (const auto& [client, id] : latest)
        EXPECT_EQ(clients().memberships(client).front().id, id);
}

TEST_F(ClientRepositoryTest, OnePricePerClientAndProduct)
{
    addProduct(u"p-1"_s, u"Pan"_s);
    addProduct(u"p-2"_s, u"Agua"_s);
    prices().setPrice(u"c-1"_s, u"p-1"_s, 1000);
    const ClientProductPrice first = prices().watchForClient(u"c-1"_s).front().price;
    advance(60);
    prices().setPrice(u"c-1"_s, u"p-1"_s, 1250);
    auto listed = prices().watchForClient(u"c-1"_s);
    ASSERT_EQ(listed.size(), 1u);
    // The same id and creation time with the new 1250 show that the second setPrice changed the
    // row in place.
    EXPECT_EQ(std::tuple(listed[0].price.id, listed[0].price.createdAt, listed[0].price.priceCents),
              std::tuple(first.id, first.createdAt, qint64 {1250}));
    EXPECT_EQ(listed[0].price.updatedAt, now);

    prices().setPrice(u"c-1"_s, u"p-2"_s, 0);
    EXPECT_EQ(prices().priceFor(u"c-1"_s, u"p-2"_s), 0) << "0 is a price";
    EXPECT_EQ(prices().priceFor(u"c-2"_s, u"p-2"_s), std::nullopt);

    db.execute(u"UPDATE products SET archived = 1 WHERE id = 'p-1'"_s);
    listed = prices().watchForClient(u"c-1"_s);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(std::pair(listed[0].product.name, listed[1].product.name), std::pair(u"Agua"_s, u"Pan"_s))
        << "by product name, archived products included";

    // The list is in name order, so the first entry is Agua, p-2, whose price was 0.
    prices().removePrice(listed[0].price.id);
    EXPECT_EQ(prices().priceFor(u"c-1"_s, u"p-2"_s), std::nullopt);
    // Removing an id that does not exist must neither throw nor touch the remaining price of Pan.
    prices().removePrice(u"no-existe"_s);
    EXPECT_EQ(prices().watchForClient(u"c-1"_s).size(), 1u);
}

} // namespace
} // namespace korvel::test
