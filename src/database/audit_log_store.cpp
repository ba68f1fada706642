#include "database/audit_log_store.h"

#include "korvel_core_sql/sql_connection.h"

#include <QRegularExpression>
#include <QStringList>

namespace korvel {

namespace {

// The shortest text a trigram index can look up.
constexpr qsizetype TrigramLength = 3;

} // namespace

QString AuditLogStore::reasonIndexTable()
{
    return QStringLiteral("audit_reason_search");
}

void AuditLogStore::insert(SqlConnection& connection, const AuditLogsCompanion& row)
{
    const std::optional<QString>& reason = row.reason.optional();
    if (!reason) {
        connection.insert(AuditLogsTable(), row);
        return;
    }
    connection.transaction([&] {
        connection.insert(AuditLogsTable(), row);
        connection.execute(QStringLiteral("INSERT INTO audit_reason_search (reason, log_id) VALUES (?, ?)"),
                           {*reason, row.id.value()});
    });
}

void AuditLogStore::createReasonIndex(SqlConnection& connection)
{
    if (connection.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?"), {reasonIndexTable()}))
        return;
    // No relevance ranking is ever asked for, so the per-row token counts are not kept.
    connection.executeScript(QStringLiteral("CREATE VIRTUAL TABLE audit_reason_search USING fts5(reason,"
                                            " log_id UNINDEXED, tokenize = 'trigram', columnsize = 0)"));
    connection.execute(QStringLiteral("INSERT INTO audit_reason_search (reason, log_id)"
                                      " SELECT reason, id FROM audit_logs WHERE reason IS NOT NULL"));
}

std::optional<QString> AuditLogStore::reasonCandidates(const QString& text)
{
    static const QRegularExpression wildcards(QStringLiteral("[%_]"));
    QStringList phrases;
    for (const QString& run : text.split(wildcards, Qt::SkipEmptyParts)) {
        // Characters, not UTF-16 units: a trigram is three characters.
        if (run.toUcs4().size() < TrigramLength)
            continue;
        QString phrase = run;
        phrases << QLatin1Char('"') + phrase.replace(QLatin1Char('"'), QLatin1StringView("\"\"")) + QLatin1Char('"');
    }
    if (phrases.isEmpty())
        return std::nullopt;
    return phrases.join(QLatin1StringView(" AND "));
}

} // namespace korvel
