#pragma once

#include "database/tables/clients_table.h"
#include "database/tables/memberships_table.h"
#include "database/tables/products_table.h"
#include "database/tables/receivables_table.h"
#include "repositories/catalog_watches.h"
#include "repositories/client_pricing_repository.h"
#include "repositories/receivables_repository.h"
#include "repositories/repository_runner.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

namespace korvel {

/**
 * Live reads of clients, memberships, client prices and receivables for screens, in the manner of
 * catalog_watches.h: each starts a watch that runs at once and again after every committed write to
 * the tables it reads, handing the result to @p onResult on the UI thread until @p receiver is
 * destroyed. Without @p onError, failures go to the application's failure sink.
 */

/** The clients that are not archived, by name. */
WatchQuery<std::vector<Client>>* clientsProvider(RepositoryRunner& runner, QObject* receiver,
                                                 std::function<void(const std::vector<Client>&)> onResult,
                                                 ErrorSink onError = {});
/** One client, archived or not, or nothing. */
WatchQuery<std::optional<Client>>* clientByIdProvider(RepositoryRunner& runner, QObject* receiver,
                                                      const QString& clientId,
                                                      std::function<void(const std::optional<Client>&)> onResult,
                                                      ErrorSink onError = {});
/** Every membership of the client, latest end first. */
WatchQuery<std::vector<Membership>>*
clientMembershipsProvider(RepositoryRunner& runner, QObject* receiver, const QString& clientId,
                          std::function<void(const std::vector<Membership>&)> onResult, ErrorSink onError = {});
/** Each client's latest membership (see ClientRepository::latestMemberships). */
WatchQuery<std::vector<Membership>>*
latestMembershipsProvider(RepositoryRunner& runner, QObject* receiver,
                          std::function<void(const std::vector<Membership>&)> onResult, ErrorSink onError = {});
/** The membership plans on offer, by name. */
WatchQuery<std::vector<Product>>* membershipPlansProvider(RepositoryRunner& runner, QObject* receiver,
                                                          std::function<void(const std::vector<Product>&)> onResult,
                                                          ErrorSink onError = {});
/** The client's exclusive prices with their products, by product name. */
WatchQuery<std::vector<ClientProductPriceWithProduct>>*
clientProductPricesProvider(RepositoryRunner& runner, QObject* receiver, const QString& clientId,
                            std::function<void(const std::vector<ClientProductPriceWithProduct>&)> onResult,
                            ErrorSink onError = {});
/** The open receivables with their clients, newest first. */
WatchQuery<std::vector<ClientReceivable>>*
openReceivablesProvider(RepositoryRunner& runner, QObject* receiver,
                        std::function<void(const std::vector<ClientReceivable>&)> onResult, ErrorSink onError = {});

/** Which document a receivable comes from: type "sale", "layaway" or "manual", and the document's id. */
struct ReceivableSourceKey
{
    QString id;
    QString type;

    bool operator==(const ReceivableSourceKey&) const = default;
};

/** The receivable of one source document (or nothing), again after every write to receivables. */
WatchQuery<std::optional<Receivable>>*
receivableBySourceProvider(RepositoryRunner& runner, QObject* receiver, const ReceivableSourceKey& source,
                           std::function<void(const std::optional<Receivable>&)> onResult, ErrorSink onError = {});
/** Points a watch made by receivableBySourceProvider at another source; the old source's answers are dropped. */
void rewatchReceivableBySource(RepositoryRunner& runner, WatchQuery<std::optional<Receivable>>& watch,
                               const ReceivableSourceKey& source);

} // namespace korvel
