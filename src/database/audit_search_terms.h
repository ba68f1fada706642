#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace korvel {

/** A reason indexed whole (AuditSearchTerms::indexesWhole()) and a kind of row it was stored with. */
struct WholeReason
{
    int kind = 0;
    QString reason;

    bool operator==(const WholeReason&) const = default;
    bool operator<(const WholeReason& other) const
    {
        return kind != other.kind ? kind < other.kind : reason < other.reason;
    }
};

/** What a search of the movements list looks up in the index (see AuditSearchTerms::match()). */
struct AuditSearchRequest
{
    /** The kinds of the indexed rows the filter shows. */
    std::vector<int> kinds;
    /** The trimmed search text; empty when nothing is searched. "%" and "_" are wildcards. */
    QString text;
    /** Only rows of this user, when given. */
    std::optional<QString> userId;
    /**
     * The products whose name, or whose category's name, the text names; unset when there are too many
     * to name one by one, and then every row of a kind that holds product rows is a candidate.
     */
    std::optional<std::vector<QString>> productIds;
    /**
     * The reasons indexed whole, of the request's kinds, that are like the text; unset when there are too
     * many to name one by one, and then every row of the kinds is a candidate.
     */
    std::optional<std::vector<WholeReason>> wholeReasons = std::vector<WholeReason> {};
};

/**
 * The words under which the movements search index stores an audit row, and the index queries that
 * find rows by them. Every word begins with the row's kind (the filters it passes,
 * MovementFilterRules::kindExpression()), so a word read under one filter never walks the rows the filter
 * hides, while the kind is still stored once per word, not once per character.
 *
 * A row's words: one for its kind; one for its user; for a product or product stock row, one for its
 * product; and for its reason:
 * - a reason without digits ("Ajuste de inventario", "Merma por caducidad") is written again and again
 *   in the same words, and is indexed whole, by one word naming it (a hash of its text). The store keeps
 *   each such reason once with the kinds it was stored under, so a search tests the text against those
 *   few reasons with LIKE and looks up the words of the ones it finds. Indexed by its trigrams instead,
 *   every such row would be a candidate of any text whose trigrams the reason holds apart ("de de" in
 *   "Ajuste de inventario"), and each one would be read to be set aside;
 * - any other reason (a sale's "Venta V000123") by, for each of its characters, the three characters from
 *   there (the reason's end padded), so a text of three characters or more is looked up by its trigrams
 *   and a shorter one by the trigrams that begin with it. Letter case is folded as LIKE folds it (ASCII
 *   only), so the words find every row whose reason is like the text, and some more, which the caller's
 *   LIKE sets aside.
 *
 * The index keeps no positions: a reason holding every trigram of a text is a candidate even when they
 * are not in a row. Words are written for SQLite's "ascii" tokenizer: characters it would split on are
 * moved to the private use area, where no reason's characters are.
 */
class AuditSearchTerms
{
public:
    /**
     * The indexed text of a row of @p kind (not 0) with @p reason and @p userId, whose product is
     * @p productId when it is a product or product stock row.
     */
    static QString document(int kind, const std::optional<QString>& reason, const std::optional<QString>& userId,
                            const std::optional<QString>& productId);

    /**
     * The index query (FTS5 MATCH text) whose hits include every row of @p request's kinds, of its user
     * when one is given, that the search text finds by its reason or by the name of a product the request
     * names. Without a text, every row of the kinds (of the user).
     */
    static QString match(const AuditSearchRequest& request);

    /** Whether @p reason is indexed by one word naming it rather than by its trigrams. */
    static bool indexesWhole(const QString& reason);

    /** Whether @p text is looked up only by words that begin with one or two of its characters. */
    static bool looksUpByPrefix(const QString& text);

    /** Whether a row of @p kind can be a product or product stock row. */
    static bool mayHoldProductRows(int kind);
};

} // namespace korvel
