/*
 * Checks a write's values against the table declaration, gathering every failure before
 * throwInvalidData turns them into one exception.
 */
#include "korvel_core_sql/table_integrity.h"

#include "korvel_core_sql/sql_error.h"

namespace korvel {

VerificationResult validateColumns(const TableDecl& table, const ColumnValues& values, bool isInserting)
{
    VerificationResult result;
    auto entry = values.begin();
    for (size_t column = 0; column < table.columns.size(); ++column) {
        const ColumnDecl& decl = table.columns[column];
        // Walks both lists side by side, so values must be in ascending column order, with
        // declared columns ahead of any RowIdColumn entry, where the walk stops. With values for
        // columns 0 and 2, the entry already stands at 2 when column 1 is checked, so 1 counts as
        // absent.
        while (entry != values.end() && entry->column != RowIdColumn && size_t(entry->column) < column)
            ++entry;
        const bool present = entry != values.end() && entry->column == int(column);
        if (present) {
            // An explicit NULL fails even when the column has a default, which SQLite applies just
            // to omitted columns.
            if (entry->value.isNull() && !decl.nullable)
                result.failures.push_back({decl.field(), QStringLiteral("la columna no admite valores nulos")});
        } else if (isInserting && decl.isRequired()) {
            result.failures.push_back({decl.field(), QStringLiteral("falta un valor obligatorio")});
        }
    }
    return result;
}

void throwInvalidData(const QString& companionText, const VerificationResult& result)
{
    QString message = QStringLiteral("Datos no válidos en %1:").arg(companionText);
    for (const IntegrityFailure& failure : result.failures)
        message += QStringLiteral("\n%1: %2").arg(failure.field, failure.reason);
    throw InvalidDataException(message);
}

} // namespace korvel
