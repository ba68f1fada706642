/*
 * Starts the live queries behind the client, membership, price and receivable screens. Each
 * provider hands RepositoryRunner::watch the tables whose writes rerun the query, the receiver
 * that bounds its life, a reader that gets its data from the Repositories passed to it, and the
 * two callbacks, which are moved along. The file keeps no state: whatever a read needs, such as a
 * client id, travels inside the reader itself. The watch that receivableBySourceProvider returns
 * can later be pointed at another document with rewatchReceivableBySource.
 */
#include "repositories/customer_watches.h"

#include "repositories/client_repository.h"
#include "repositories/membership_repository.h"

namespace korvel {

namespace {

// Builds the one read that receivableBySourceProvider and rewatchReceivableBySource share, so a
// repointed watch asks the same question as a new one. The key is captured by value because the
// reader outlives this call; a captured reference would dangle once the caller's key is gone.
std::function<std::optional<Receivable>(Repositories&)> receivableOf(const ReceivableSourceKey& source)
{
    return [source](Repositories& r) { return r.receivables().findBySource(source.type, source.id); };
}

} // namespace

WatchQuery<std::vector<Client>>* clientsProvider(RepositoryRunner& runner, QObject* receiver,
                                                 std::function<void(const std::vector<Client>&)> onResult,
                                                 ErrorSink onError)
{
    return runner.watch<std::vector<Client>>(
        ClientRepository::clientTables(), receiver, [](Repositories& r) { return r.clients().activeClients(); },
        std::move(onResult), std::move(onError));
}

WatchQuery<std::optional<Client>>* clientByIdProvider(RepositoryRunner& runner, QObject* receiver,
                                                      const QString& clientId,
                                                      std::function<void(const std::optional<Client>&)> onResult,
                                                      ErrorSink onError)
{
    // The id is copied into the lambda, since the read runs again after later writes, when the
    // caller's string may no longer exist.
    return runner.watch<std::optional<Client>>(
        ClientRepository::clientTables(), receiver, [clientId](Repositories& r) { return r.clients().byId(clientId); },
        std::move(onResult), std::move(onError));
}

WatchQuery<std::vector<Membership>>*
clientMembershipsProvider(RepositoryRunner& runner, QObject* receiver, const QString& clientId,
                          std::function<void(const std::vector<Membership>&)> onResult, ErrorSink onError)
{
    return runner.watch<std::vector<Membership>>(
        MembershipRepository::membershipTables(), receiver,
        [clientId](Repositories& r) { return r.memberships().watchForClient(clientId); }, std::move(onResult),
        std::move(onError));
}

WatchQuery<std::vector<Membership>>*
latestMembershipsProvider(RepositoryRunner& runner, QObject* receiver,
                          std::function<void(const std::vector<Membership>&)> onResult, ErrorSink onError)
{
    // The read belongs to ClientRepository but returns memberships, so the watch follows the
    // membership tables; a write that touches only tables outside that set does not run it again.
    return runner.watch<std::vector<Membership>>(
        MembershipRepository::membershipTables(), receiver,
        [](Repositories& r) { return r.clients().latestMemberships(); }, std::move(onResult), std::move(onError));
}

WatchQuery<std::vector<Product>>* membershipPlansProvider(RepositoryRunner& runner, QObject* receiver,
                                                          std::function<void(const std::vector<Product>&)> onResult,
                                                          ErrorSink onError)
{
    return runner.watch<std::vector<Product>>(
        MembershipRepository::planTables(), receiver, [](Repositories& r) { return r.memberships().watchPlans(); },
        std::move(onResult), std::move(onError));
}

WatchQuery<std::vector<ClientProductPriceWithProduct>>*
clientProductPricesProvider(RepositoryRunner& runner, QObject* receiver, const QString& clientId,
                            std::function<void(const std::vector<ClientProductPriceWithProduct>&)> onResult,
                            ErrorSink onError)
{
    // Each row carries product data beside the price, so the set has to cover both; with the
    // prices alone, a renamed product would stay stale on screen until the next price write.
    return runner.watch<std::vector<ClientProductPriceWithProduct>>(
        ClientPricingRepository::pricesWithProductsTables(), receiver,
        [clientId](Repositories& r) { return r.clientPricing().watchForClient(clientId); }, std::move(onResult),
        std::move(onError));
}

WatchQuery<std::vector<ClientReceivable>>*
openReceivablesProvider(RepositoryRunner& runner, QObject* receiver,
                        std::function<void(const std::vector<ClientReceivable>&)> onResult, ErrorSink onError)
{
    return runner.watch<std::vector<ClientReceivable>>(
        ReceivablesRepository::openTables(), receiver, [](Repositories& r) { return r.receivables().watchOpen(); },
        std::move(onResult), std::move(onError));
}

WatchQuery<std::optional<Receivable>>*
receivableBySourceProvider(RepositoryRunner& runner, QObject* receiver, const ReceivableSourceKey& source,
                           std::function<void(const std::optional<Receivable>&)> onResult, ErrorSink onError)
{
    return runner.watch<std::optional<Receivable>>(ReceivablesRepository::receivableTables(), receiver,
                                                   receivableOf(source), std::move(onResult), std::move(onError));
}

// Hands over only the tables and the new reader. The receiver and callbacks are not passed again,
// so the watch must be one that already has them and is still alive.
void rewatchReceivableBySource(RepositoryRunner& runner, WatchQuery<std::optional<Receivable>>& watch,
                               const ReceivableSourceKey& source)
{
    runner.rewatch<std::optional<Receivable>>(watch, ReceivablesRepository::receivableTables(), receivableOf(source));
}

} // namespace korvel
