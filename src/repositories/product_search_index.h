#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

class KorvelDatabase;
class SqlConnection;

/**
 * An in-memory copy of the texts the product search looks at (name, short name, brand, variant,
 * presentation unit, internal code, category and family names, aliases and active codes of every
 * product that is not archived), so that a keystroke scans memory instead of joining five tables.
 *
 * It gives the same products as the LIKE queries it replaces: the same fields, "%" and "_" as
 * wildcards, texts compared without their accents (withoutAccents) and with ASCII-only letter case, NULL
 * fields never matching, and the row limits counted as the joined rows those queries would have
 * returned (200 for the main match, 50 for the code prefixes).
 *
 * Freshness: temporary triggers on the connection note the id of every product whose texts a write
 * may have changed (products, codes, aliases, and the products of a changed category or family) in a
 * temporary table; each search first re-reads those products. The triggers' rows belong to the writing
 * transaction, so a rolled-back write leaves nothing to re-read. Writes of another connection on the
 * same file pass the triggers by: when SQLite's data_version shows one, the index is rebuilt whole.
 * Inside an open transaction the index
 * is not used (it could see rows that are later rolled back): find() answers nothing and the caller
 * runs the SQL queries. Lives on the database worker, like the connection.
 */
class ProductSearchIndex
{
public:
    /** The main-match and code-prefix limits, in joined rows. */
    static constexpr int MainRowLimit = 200;
    static constexpr int PrefixRowLimit = 50;

    struct Matches
    {
        /** Products with a code or internal code that starts with (or equals) the text. */
        QStringList codePrefixIds;
        /** Products with any searched text that contains the text. */
        QStringList mainIds;
    };

    explicit ProductSearchIndex(KorvelDatabase& database);
    ~ProductSearchIndex();

    /** The matches of the trimmed, non-empty @p text; nothing when the index cannot be used now. */
    std::optional<Matches> find(const QString& text, const std::optional<QString>& familyId);

    /** Builds the index now (otherwise the first search does). */
    void warmUp();

private:
    struct Entry;
    struct Pattern;

    void ensureFresh(SqlConnection& connection);
    /** The products noted since the last kept read, and in @p lastRow the dirty row that reaches. */
    QStringList changedSince(SqlConnection& connection, qint64& lastRow) const;
    void installTriggers(SqlConnection& connection);
    void rebuild(SqlConnection& connection);
    void refresh(SqlConnection& connection, const QStringList& productIds);
    std::vector<Entry> loadEntries(SqlConnection& connection, const std::optional<QStringList>& productIds);
    void placeEntry(Entry entry);
    void removeEntry(const QString& productId);
    void rebuildHaystack();

    void findMain(const Pattern& pattern, const std::optional<QString>& familyId, QStringList& ids);
    void findPrefixes(const Pattern& pattern, const std::optional<QString>& familyId, QStringList& ids);
    std::size_t entryAt(std::size_t haystackOffset) const;

    KorvelDatabase& _database;
    const SqlConnection* _installedOn = nullptr;
    bool _built = false;
    /** The last row of the dirty table already applied. */
    qint64 _lastDirtyRow = 0;
    /** PRAGMA data_version when last checked: it changes when another connection commits. */
    qint64 _dataVersion = -1;
    std::vector<Entry> _entries;
    QHash<QString, std::size_t> _slotById;
    /** Every live entry's fields, each ended by a NUL, one entry after the other. */
    std::string _haystack;
    /** Where each live entry starts in _haystack, ascending, and its slot in _entries. */
    std::vector<std::size_t> _starts;
    std::vector<std::size_t> _startSlots;
    bool _haystackStale = true;
};

} // namespace korvel
