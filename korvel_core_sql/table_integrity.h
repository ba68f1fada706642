#pragma once

#include "korvel_core_sql/column_values.h"
#include "korvel_core_sql/table_decl.h"

#include <QString>
#include <vector>

namespace korvel {

/** A field that a write may not carry, with the reason. */
struct IntegrityFailure
{
    QString field;
    QString reason;

    bool operator==(const IntegrityFailure&) const = default;
};

/** What validateIntegrity found: nothing when the write may go ahead. */
struct VerificationResult
{
    std::vector<IntegrityFailure> failures;

    bool isValid() const { return failures.empty(); }
};

/**
 * Checks a companion's column map against the declaration, column by column: a NULL in a NOT NULL
 * column fails; on insert a required column (NOT NULL without default) that is absent fails.
 * Lengths, ranges and CHECK constraints are left to SQLite.
 */
VerificationResult validateColumns(const TableDecl& table, const ColumnValues& values, bool isInserting);

/** Throws InvalidDataException naming the companion and each failing field, one per line. */
[[noreturn]] void throwInvalidData(const QString& companionText, const VerificationResult& result);

} // namespace korvel
