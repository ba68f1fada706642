/*
 * Keeps the searched texts of the products that are not archived in memory, and finds those that
 * contain a text or have a code starting with it by the rules of SQLite's LIKE. A product is
 * stored as an Entry of folded, NUL-ended texts; these are joined into one haystack for a fast
 * byte search, and a candidate is then checked field by field. Temporary triggers note the ids of
 * changed products. find() first has ensureFresh() take those changes in and rebuild the haystack,
 * because its offsets and slots are valid only for the entries it was built from.
 */
#include "repositories/product_search_index.h"

#include "repositories/json_id_list.h"
#include "core/catalog/without_accents.h"
#include "database/korvel_database.h"
#include "korvel_core_sql/read_stop.h"
#include "korvel_errors/korvel_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace korvel {

namespace {

/** The fixed fields of an entry, in the order they are stored. */
enum FixedField
{
    // The order must match the SELECT in loadEntries(), where fixed field f is column 2 + f.
    // Moving one without the other would, for instance, let mainRows() and prefixRows() take
    // another text for the internal code.
    NameField,
    ShortNameField,
    BrandField,
    VariantField,
    PresentationUnitField,
    InternalCodeField,
    CategoryNameField,
    FamilyNameField,
    FixedFieldCount
};

/** Above this many changed products a whole rebuild is cheaper than re-reading each. */
constexpr qsizetype refreshLimit = 2000;

/**
 * UTF-8 without accents and with only the ASCII letters lower-cased: how the LIKE queries compare
 * unaccented() texts.
 */
std::string asciiFolded(const QString& text)
{
    // Accents go first, so that "É" becomes a plain "E" which the loop can lower. Going byte by
    // byte cannot damage other characters, since the bytes of a multi-byte UTF-8 character are all
    // 0x80 or above.
    std::string utf8 = withoutAccents(text).toStdString();
    for (char& c : utf8) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return utf8;
}

// Reads the length of a character from the top bits of its first byte: 0xC3 shifted right by 5 is
// 6, so two bytes.
std::size_t utf8Length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xE)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    // A byte that cannot start a character counts as one, so that likeMatches() still moves
    // forward on malformed text.
    return 1;
}

/** SQLite's LIKE over folded texts: "%" any run, "_" one character, no escape. */
bool likeMatches(std::string_view pattern, std::string_view text)
{
    // Greedy match that remembers the last "%" alone. With "%ab" on "aab", the first "a" matches,
    // "b" fails against the second "a", the run of "%" grows by one character, and "ab" then
    // matches from offset 1.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starPattern = std::string_view::npos;
    std::size_t starText = 0;
    // Capped at the end of the text, so a character cut short cannot push the offset past it.
    const auto step = [&](std::size_t at) { return std::min(text.size() - at, utf8Length(text[at])); };
    while (t < text.size()) {
        // Tested before the literal comparison, so a "%" in the pattern stays a wildcard even
        // where the text has a "%" too.
        if (p < pattern.size() && pattern[p] == '%') {
            starPattern = ++p;
            starText = t;
        } else if (p < pattern.size() && pattern[p] == '_') {
            ++p;
            // Steps over the whole character: "_" has to match a two-byte letter once, not one of
            // its bytes.
            t += step(t);
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starPattern != std::string_view::npos) {
            // Mismatch after a "%": let that run swallow one more character and retry what follows
            // it. Going back to an earlier "%" is not needed, because the last one can absorb
            // whatever an earlier one would have.
            p = starPattern;
            starText += step(starText);
            t = starText;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may only be "%" signs, which match an
    // empty run.
    while (p < pattern.size() && pattern[p] == '%')
        ++p;
    return p == pattern.size();
}

const QString dirtyTable = QStringLiteral("temp.korvel_search_dirty");

/** Temporary triggers that note every product whose searched texts a write may change. */
QString triggerScript()
{
    QString script = QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS korvel_search_dirty (product_id TEXT);");
    const auto trigger = [&](const char* name, const char* event, const char* table, const char* body) {
        script += QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS korvel_search_%1 AFTER %2 ON main.%3 BEGIN %4 END;")
                      .arg(QLatin1StringView(name), QLatin1StringView(event), QLatin1StringView(table),
                           QLatin1StringView(body));
    };
    // The trigger bodies name the table without its schema, because SQLite does not allow a
    // qualified name as the target of an INSERT inside a trigger.
    const char* noteNew = "INSERT INTO korvel_search_dirty VALUES (NEW.product_id);";
    const char* noteOld = "INSERT INTO korvel_search_dirty VALUES (OLD.product_id);";
    const char* noteBoth = "INSERT INTO korvel_search_dirty VALUES (NEW.product_id);"
                           "INSERT INTO korvel_search_dirty VALUES (OLD.product_id);";
    trigger("products_insert", "INSERT", "products", "INSERT INTO korvel_search_dirty VALUES (NEW.id);");
    // Limited to the columns that loadEntries() reads or filters on, so that a change of another
    // column, such as a price, does not cause a re-read. Archiving is included because it takes
    // the product out of the index.
    trigger("products_update",
            "UPDATE OF id, name, short_name, brand, variant, presentation_unit, internal_code, category_id,"
            " family_id, archived",
            "products",
            "INSERT INTO korvel_search_dirty VALUES (NEW.id); INSERT INTO korvel_search_dirty VALUES (OLD.id);");
    trigger("products_delete", "DELETE", "products", "INSERT INTO korvel_search_dirty VALUES (OLD.id);");
    for (const char* table : {"product_codes", "product_aliases"}) {
        const std::string prefix(table);
        trigger((prefix + "_insert").c_str(), "INSERT", table, noteNew);
        // An update can move a code or alias from one product to another, so both owners are
        // noted. It has no column list, which also covers a code being switched on or off.
        trigger((prefix + "_update").c_str(), "UPDATE", table, noteBoth);
        trigger((prefix + "_delete").c_str(), "DELETE", table, noteOld);
    }
    // Entries hold a copy of the category and family names, so a change there must note the
    // products that refer to the row. An insert counts too: a product already holding that id had
    // a NULL name through the LEFT JOIN until then.
    for (const auto& [table, column] : {std::pair {"categories", "category_id"}, std::pair {"families", "family_id"}}) {
        const std::string prefix(table);
        const std::string ofNew = std::string("INSERT INTO korvel_search_dirty SELECT id FROM main.products WHERE ")
            + column + " = NEW.id;";
        const std::string ofOld = std::string("INSERT INTO korvel_search_dirty SELECT id FROM main.products WHERE ")
            + column + " = OLD.id;";
        trigger((prefix + "_insert").c_str(), "INSERT", table, ofNew.c_str());
        trigger((prefix + "_update").c_str(), "UPDATE OF id, name", table, (ofNew + ofOld).c_str());
        trigger((prefix + "_delete").c_str(), "DELETE", table, ofOld.c_str());
    }
    return script;
}

} // namespace

// One product as it is searched. The counts of aliases and codes are what tells the variable texts
// in fields apart, so they must change together with it.
struct ProductSearchIndex::Entry
{
    QString id;
    std::optional<QString> familyId;
    /** The fixed fields, then the aliases, then the active codes; each folded and ended by a NUL. */
    std::string fields;
    /** Bit n set when fixed field n is NULL (NULL never matches, unlike an empty text). */
    unsigned nullMask = 0;
    std::size_t aliasCount = 0;
    std::size_t codeCount = 0;
    // False once removeEntry() has dropped the product; the slot stays in place until
    // rebuildHaystack() compacts the entries.
    bool alive = true;

    // Cuts fields at the NULs; "a", NUL, NUL, "b", NUL gives "a", "" and "b", so an empty field
    // keeps its position. The views point into fields and are invalid as soon as the entry changes
    // or moves.
    std::vector<std::string_view> split() const
    {
        std::vector<std::string_view> parts;
        parts.reserve(FixedFieldCount + aliasCount + codeCount);
        std::size_t start = 0;
        for (std::size_t end = fields.find('\0'); end != std::string::npos; end = fields.find('\0', start)) {
            parts.emplace_back(fields.data() + start, end - start);
            start = end + 1;
        }
        return parts;
    }
};

/** The searched text in its folded forms. */
struct ProductSearchIndex::Pattern
{
    // "Coca" gives exact "coca", contains "%coca%" and prefix "coca%".
    explicit Pattern(const QString& text)
        : exact(asciiFolded(text))
        , contains("%" + exact + "%")
        , prefix(exact + "%")
        , wildcards(exact.find_first_of("%_") != std::string::npos || exact.find('\0') != std::string::npos)
    { }

    // Compares bytes, so here a "%" or "_" in the text stands for itself.
    bool equals(std::string_view field) const { return field == exact; }
    bool containedIn(std::string_view field) const
    {
        return wildcards ? likeMatches(contains, field) : field.find(exact) != std::string_view::npos;
    }
    bool prefixOf(std::string_view field) const
    {
        return field == exact || (wildcards ? likeMatches(prefix, field) : field.starts_with(exact));
    }

    // Must be declared before the other members: they are built from it, and members are
    // initialised in the order of declaration.
    std::string exact;
    std::string contains;
    std::string prefix;
    // Set when the plain byte search cannot be used: the text holds a LIKE wildcard, or a NUL,
    // which would be confused with the end of a field in the haystack.
    bool wildcards;
};

namespace {

/** The joined rows of one product that the main LIKE query would return (0 when it does not match). */
std::size_t mainRows(const std::vector<std::string_view>& fields, unsigned nullMask, std::size_t aliasCount,
                     std::size_t codeCount, const auto& pattern)
{
    // A match in a fixed field makes every joined row of the product match, so one hit is enough
    // and the loop stops there.
    bool productMatches = pattern.equals(fields[InternalCodeField]);
    for (int f = 0; f < FixedFieldCount && !productMatches; ++f)
        productMatches = !(nullMask & (1u << f)) && pattern.containedIn(fields[f]);
    std::size_t aliasHits = 0;
    std::size_t codeHits = 0;
    for (std::size_t a = 0; a < aliasCount; ++a)
        aliasHits += pattern.containedIn(fields[FixedFieldCount + a]) ? 1 : 0;
    for (std::size_t c = 0; c < codeCount; ++c) {
        const std::string_view code = fields[FixedFieldCount + aliasCount + c];
        codeHits += (pattern.equals(code) || pattern.containedIn(code)) ? 1 : 0;
    }
    // The LEFT JOINs give one row per alias and code pair (a missing side counts as one NULL row).
    const std::size_t aliasRows = std::max<std::size_t>(1, aliasCount);
    const std::size_t codeRows = std::max<std::size_t>(1, codeCount);
    if (productMatches)
        return aliasRows * codeRows;
    // All pairs minus those where neither side matches. With 3 aliases, 1 of them a hit, and 2
    // codes, 1 of them a hit: 3 * 2 - 2 * 1 = 4 rows. Without aliases, codes or hits it is 1 - 1 =
    // 0.
    return aliasRows * codeRows - (aliasRows - aliasHits) * (codeRows - codeHits);
}

/** The rows of one product that the code-prefix query (an inner join on active codes) would return. */
std::size_t prefixRows(const std::vector<std::string_view>& fields, std::size_t aliasCount, std::size_t codeCount,
                       const auto& pattern)
{
    // The inner join has no row for a product without active codes, even when its internal code
    // starts with the text.
    if (codeCount == 0)
        return 0;
    // The internal code belongs to the product, so it makes the row of each active code match.
    if (pattern.prefixOf(fields[InternalCodeField]))
        return codeCount;
    std::size_t hits = 0;
    for (std::size_t c = 0; c < codeCount; ++c)
        hits += pattern.prefixOf(fields[FixedFieldCount + aliasCount + c]) ? 1 : 0;
    return hits;
}

} // namespace

// Reads nothing yet; the first find() or warmUp() outside a transaction loads the entries.
ProductSearchIndex::ProductSearchIndex(KorvelDatabase& database)
    : _database(database)
{ }

// Defined here, where Entry is a complete type, as destroying the stored entries requires.
ProductSearchIndex::~ProductSearchIndex() = default;

void ProductSearchIndex::warmUp()
{
    SqlConnection& connection = _database.connection();
    // Skipped inside a transaction for the same reason as in find().
    if (!connection.inTransaction())
        ensureFresh(connection);
}

std::optional<ProductSearchIndex::Matches> ProductSearchIndex::find(const QString& text,
                                                                    const std::optional<QString>& familyId)
{
    SqlConnection& connection = _database.connection();
    // Inside a transaction the index would take in uncommitted rows. A rollback would undo those
    // rows and their notes in the dirty table together, and the index would keep texts that no
    // longer exist. The caller gets no answer instead of a wrong one.
    if (connection.inTransaction())
        return std::nullopt;
    ensureFresh(connection);
    const Pattern pattern(text);
    Matches matches;
    findPrefixes(pattern, familyId, matches.codePrefixIds);
    findMain(pattern, familyId, matches.mainIds);
    return matches;
}

// Also used to start over on a connection that lost its temporary objects. _built is cleared
// because writes made before the triggers existed left no note, so only a full rebuild can be
// relied on.
void ProductSearchIndex::installTriggers(SqlConnection& connection)
{
    connection.executeScript(triggerScript());
    _installedOn = &connection;
    _lastDirtyRow = 0;
    _built = false;
}

// Answers the ids noted after _lastDirtyRow without moving that mark; the new one goes out through
// lastRow, for ensureFresh() to keep once loading has succeeded. With the mark at 40 and rows 41
// to 43 noting A, B and A, it answers A and B and sets lastRow to 43.
QStringList ProductSearchIndex::changedSince(SqlConnection& connection, qint64& lastRow) const
{
    // Rows of the dirty table are never deleted (another index on this connection may still need them);
    // each index remembers how far it has read.
    QStringList changed;
    lastRow = _lastDirtyRow;
    connection.query(QStringLiteral("SELECT rowid, product_id FROM ") + dirtyTable + QStringLiteral(" WHERE rowid > ?"),
                     {_lastDirtyRow}, [&](const SqlRow& row) {
                         lastRow = std::max(lastRow, row.integer(0));
                         if (!row.isNull(1))
                             changed.append(row.text(1));
                     });
    changed.removeDuplicates();
    return changed;
}

void ProductSearchIndex::ensureFresh(SqlConnection& connection)
{
    if (_installedOn != &connection)
        installTriggers(connection);
    // Everything is read before anything is kept: a read stopped part way (a newer search text) throws
    // here and leaves the index as it was, with the same changes still to take in next time.
    qint64 lastRow = 0;
    QStringList changed;
    try {
        changed = changedSince(connection, lastRow);
    } catch (const KorvelError&) {
        // A stopped read does not mean that the table is gone. Reinstalling here would discard a
        // good index and force a full rebuild.
        if (ReadStop::Scope::stopped())
            throw;
        // A connection opened again (after a restore, say) has lost the temporary objects: start over.
        installTriggers(connection);
        // changedSince() had already put the old mark in here before it failed. A new dirty table
        // numbers its rows from 1, so keeping a mark of 40 would skip its first 40 changes.
        lastRow = 0;
    }
    // Another connection on the file (a second copy of the program) writes past the temporary triggers;
    // SQLite counts such commits in data_version, and nothing tells which products they touched.
    const qint64 dataVersion = connection.scalar(QStringLiteral("PRAGMA data_version"))->toInteger();
    const bool writtenElsewhere = dataVersion != _dataVersion;
    if (!_built || writtenElsewhere || changed.size() > refreshLimit)
        rebuild(connection);
    else if (!changed.isEmpty())
        refresh(connection, changed);
    // Reached only when loading did not throw, so a failed load leaves both marks behind and its
    // changes are found again.
    _lastDirtyRow = lastRow;
    _dataVersion = dataVersion;
    if (_haystackStale)
        rebuildHaystack();
}

void ProductSearchIndex::rebuild(SqlConnection& connection)
{
    // Loaded into a local first: if the read throws, the old entries are still complete.
    std::vector<Entry> entries = loadEntries(connection, std::nullopt);
    _entries.clear();
    _slotById.clear();
    for (Entry& entry : entries)
        placeEntry(std::move(entry));
    _built = true;
    _haystackStale = true;
}

// Re-reads the listed products. One that was deleted or archived is not loaded again, so it is
// just removed; the others go to the end of the index, and their order is then no longer that of
// the table.
void ProductSearchIndex::refresh(SqlConnection& connection, const QStringList& productIds)
{
    std::vector<Entry> entries = loadEntries(connection, productIds);
    for (const QString& id : productIds)
        removeEntry(id);
    for (Entry& entry : entries)
        placeEntry(std::move(entry));
    _haystackStale = true;
}

void ProductSearchIndex::placeEntry(Entry entry)
{
    // The slot is the size before the push, which is the position the entry is about to take.
    _slotById.insert(entry.id, _entries.size());
    _entries.push_back(std::move(entry));
}

void ProductSearchIndex::removeEntry(const QString& productId)
{
    const auto slot = _slotById.constFind(productId);
    if (slot == _slotById.constEnd())
        return;
    // Marked rather than erased, since erasing would shift the later entries and make their slots
    // in _slotById wrong.
    _entries[*slot].alive = false;
    _entries[*slot].fields.clear();
    _slotById.erase(slot);
}

// Loads the listed products, or all when no list is given; archived ones are left out either way.
// The ids travel as one JSON text in one bound argument, so a long list does not need a
// placeholder per id.
std::vector<ProductSearchIndex::Entry> ProductSearchIndex::loadEntries(SqlConnection& connection,
                                                                       const std::optional<QStringList>& productIds)
{
    const QString onlyIds = QStringLiteral(" IN (SELECT value FROM json_each(?))");
    const SqlArgs args = productIds ? SqlArgs {jsonIdList(*productIds)} : SqlArgs {};

    // Aliases and codes are read on their own and grouped by product, which avoids the
    // alias-times-code rows that a single join would return. Those of archived products find no
    // entry and are dropped.
    QHash<QString, std::vector<std::string>> aliases;
    connection.query(QStringLiteral("SELECT product_id, alias FROM product_aliases")
                         + (productIds ? QStringLiteral(" WHERE product_id") + onlyIds : QString())
                         + QStringLiteral(" ORDER BY rowid"),
                     args, [&](const SqlRow& row) { aliases[row.text(0)].push_back(asciiFolded(row.text(1))); });
    QHash<QString, std::vector<std::string>> codes;
    connection.query(QStringLiteral("SELECT product_id, code FROM product_codes WHERE active = 1")
                         + (productIds ? QStringLiteral(" AND product_id") + onlyIds : QString())
                         + QStringLiteral(" ORDER BY rowid"),
                     args, [&](const SqlRow& row) { codes[row.text(0)].push_back(asciiFolded(row.text(1))); });

    std::vector<Entry> entries;
    connection.query(
        QStringLiteral("SELECT p.id, p.family_id, p.name, p.short_name, p.brand, p.variant, p.presentation_unit,"
                       " p.internal_code, cat.name, fam.name FROM products p"
                       " LEFT JOIN categories cat ON cat.id = p.category_id"
                       " LEFT JOIN families fam ON fam.id = p.family_id WHERE p.archived = 0")
            + (productIds ? QStringLiteral(" AND p.id") + onlyIds : QString()) + QStringLiteral(" ORDER BY p.rowid"),
        args, [&](const SqlRow& row) {
            Entry entry;
            entry.id = row.text(0);
            if (!row.isNull(1))
                entry.familyId = row.text(1);
            for (int f = 0; f < FixedFieldCount; ++f) {
                // A NULL still gets its terminator, so that the later fields keep their positions.
                // A NULL short name, field 1, sets bit 1 and adds 2 to the mask.
                if (row.isNull(2 + f))
                    entry.nullMask |= 1u << f;
                else
                    entry.fields += asciiFolded(row.text(2 + f));
                entry.fields += '\0';
            }
            const auto appendAll = [&](const QHash<QString, std::vector<std::string>>& textsById) -> std::size_t {
                const auto texts = textsById.constFind(entry.id);
                if (texts == textsById.constEnd())
                    return 0;
                for (const std::string& text : *texts) {
                    entry.fields += text;
                    entry.fields += '\0';
                }
                return texts->size();
            };
            // Aliases must go before codes: mainRows() and prefixRows() look for the first code at
            // FixedFieldCount + aliasCount.
            entry.aliasCount = appendAll(aliases);
            entry.codeCount = appendAll(codes);
            entries.push_back(std::move(entry));
        });
    return entries;
}

void ProductSearchIndex::rebuildHaystack()
{
    // Compact away removed entries first, so the slots stay dense.
    std::erase_if(_entries, [](const Entry& entry) { return !entry.alive; });
    // Compaction has moved entries, so every slot is numbered again.
    _slotById.clear();
    std::size_t total = 0;
    for (std::size_t slot = 0; slot < _entries.size(); ++slot) {
        _slotById.insert(_entries[slot].id, slot);
        total += _entries[slot].fields.size();
    }
    _haystack.clear();
    _haystack.reserve(total);
    _starts.clear();
    _startSlots.clear();
    for (std::size_t slot = 0; slot < _entries.size(); ++slot) {
        // Start offset of the entry in the haystack; entries of 30, 25 and 40 bytes start at 0, 30
        // and 55. The offsets strictly increase, as an entry holds at least the NULs of its fixed
        // fields, and the binary search depends on that.
        _starts.push_back(_haystack.size());
        _startSlots.push_back(slot);
        _haystack += _entries[slot].fields;
    }
    _haystackStale = false;
}

std::size_t ProductSearchIndex::entryAt(std::size_t haystackOffset) const
{
    const auto next = std::upper_bound(_starts.begin(), _starts.end(), haystackOffset);
    return static_cast<std::size_t>(next - _starts.begin()) - 1;
}

namespace {

/**
 * Walks the entries in index order, or, without wildcards, only those whose texts contain needle (a
 * memmem over all texts at once), handing each to visit until it answers false.
 */
template <typename Visit>
void visitCandidates(const std::string& haystack, const std::vector<std::size_t>& starts, const std::string& needle,
                     bool scanAll, Visit&& visit)
{
    // With wildcards there is no fixed byte string to look for, so each entry is handed over.
    if (scanAll) {
        for (std::size_t k = 0; k < starts.size(); ++k) {
            if (!visit(k))
                return;
        }
        return;
    }
    std::size_t from = 0;
    while (from < haystack.size()) {
        const void* hit = memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
        if (!hit)
            return;
        const std::size_t offset = static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
        // Finds the entry that holds the hit: with starts 0, 30 and 55, offset 42 has 55 as the
        // next start, index 2, so the hit lies in entry 1.
        const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
        const std::size_t k = static_cast<std::size_t>(next - starts.begin()) - 1;
        if (!visit(k))
            return;
        // Goes on at the next entry, so a product with several hits is visited once and its rows
        // are not counted twice.
        from = k + 1 < starts.size() ? starts[k + 1] : haystack.size();
    }
}

} // namespace

void ProductSearchIndex::findMain(const Pattern& pattern, const std::optional<QString>& familyId, QStringList& ids)
{
    // The limit counts joined rows, not products: one that matches by name with 3 aliases and 2
    // codes uses up 6. The product that reaches the limit is still kept.
    std::size_t rows = 0;
    visitCandidates(_haystack, _starts, pattern.exact, pattern.wildcards, [&](std::size_t k) {
        const Entry& entry = _entries[_startSlots[k]];
        // Goes on to the next candidate without counting rows. A product without a family does not
        // match a requested one either.
        if (familyId && entry.familyId != familyId)
            return true;
        const std::size_t found = mainRows(entry.split(), entry.nullMask, entry.aliasCount, entry.codeCount, pattern);
        if (found > 0) {
            ids.append(entry.id);
            rows += found;
        }
        return rows < MainRowLimit;
    });
}

void ProductSearchIndex::findPrefixes(const Pattern& pattern, const std::optional<QString>& familyId, QStringList& ids)
{
    // A prefix of a field follows the NUL that ends the field before it.
    const std::string needle = std::string(1, '\0') + pattern.exact;
    std::size_t rows = 0;
    // The needle can also hit the start of a field that is not a code, or the last NUL of an entry
    // followed by the next one's name. Such a hit costs a visit but adds nothing, since
    // prefixRows() looks at the internal code and the active codes alone.
    visitCandidates(_haystack, _starts, needle, pattern.wildcards, [&](std::size_t k) {
        const Entry& entry = _entries[_startSlots[k]];
        if (familyId && entry.familyId != familyId)
            return true;
        const std::size_t found = prefixRows(entry.split(), entry.aliasCount, entry.codeCount, pattern);
        if (found > 0) {
            ids.append(entry.id);
            rows += found;
        }
        return rows < PrefixRowLimit;
    });
}

} // namespace korvel
