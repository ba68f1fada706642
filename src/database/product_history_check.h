#pragma once

#include <QString>
#include <span>

namespace korvel {

class SqlConnection;

/**
 * Tells whether a product has history: a line in a sale, return, ticket, quote, layaway or production
 * entry refers to it by product_id. A product with history may be archived but not deleted. Ticket lines
 * count even after their ticket was sold or deleted, since they stay behind.
 */
class ProductHistoryCheck
{
public:
    /** A check on connection, which must outlive it. */
    explicit ProductHistoryCheck(SqlConnection& connection);

    /** True at the first history table that names productId. Throws what the connection throws. */
    bool hasHistory(const QString& productId) const;

    /** The tables that hold history, in the order they are asked. */
    static std::span<const char* const> historyTables();

private:
    SqlConnection& _connection;
};

} // namespace korvel
