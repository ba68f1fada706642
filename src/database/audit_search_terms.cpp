#include "database/audit_search_terms.h"

#include "database/movement_filter.h"

#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <utility>

namespace korvel {

namespace {

// A word begins with its kind, one character of the private use area (kinds use 12 bits). The next
// character tells the user and product words from the trigrams, whose characters are never these marks.
constexpr char32_t KindBase = 0xE000;
constexpr char32_t UserMark = 0xF100;
constexpr char32_t ProductMark = 0xF101;
constexpr char32_t WholeKindMark = 0xF102;
constexpr char32_t WholeReasonMark = 0xF103;
// ASCII characters that are no letter or digit, which the tokenizer would split on, and the padding
// after a reason's last character (0).
constexpr char32_t SeparatorBase = 0xF000;

using Characters = std::u32string;

bool isAsciiWordCharacter(char32_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
}

/** @p c as it is written in a word: ASCII letters in lower case, as LIKE compares them. */
char32_t wordCharacter(char32_t c)
{
    if (c >= u'A' && c <= u'Z')
        c += u'a' - u'A';
    if (c < 0x80 && !isAsciiWordCharacter(c))
        return SeparatorBase + c;
    return c;
}

Characters wordCharacters(const QString& text)
{
    Characters characters;
    const QList<uint> points = text.toUcs4();
    characters.reserve(size_t(points.size()));
    for (const uint point : points)
        characters += wordCharacter(char32_t(point));
    return characters;
}

/** Appends @p c to @p text, as a pair of surrogates past the basic plane. */
void appendCharacter(QString& text, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        text += QChar(QChar::highSurrogate(c));
        text += QChar(QChar::lowSurrogate(c));
    } else {
        text += QChar(char16_t(c));
    }
}

/** Appends the word characters of @p value to @p text. */
void appendCharacters(QString& text, const QString& value)
{
    for (const char32_t c : wordCharacters(value))
        appendCharacter(text, c);
}

Characters kindWord(int kind, char32_t mark, const QString& value = {})
{
    Characters word {KindBase + char32_t(kind), mark};
    return word + wordCharacters(value);
}

/**
 * The word of a reason indexed whole: its kind, the mark and a hash of its text. Two reasons of one hash
 * share the word; the caller's LIKE sets the other one's rows aside.
 */
Characters wholeReasonWord(int kind, const QString& reason)
{
    quint64 hash = 14695981039346656037ULL; // 64-bit FNV-1a over the text's UTF-16 units
    for (const QChar c : reason) {
        hash ^= c.unicode();
        hash *= 1099511628211ULL;
    }
    Characters word {KindBase + char32_t(kind), WholeReasonMark};
    for (int shift = 60; shift >= 0; shift -= 4)
        word += char32_t("0123456789abcdef"[(hash >> shift) & 0xF]);
    return word;
}

QString toText(const Characters& characters)
{
    return QString::fromUcs4(characters.data(), qsizetype(characters.size()));
}

/** A word as one phrase of the index query; @p prefix makes it stand for every word that begins with it. */
QString phrase(const Characters& word, bool prefix = false)
{
    // A word holds no quote: quotes are moved to the private use area with the other separators.
    return QLatin1Char('"') + toText(word) + (prefix ? QLatin1StringView("\"*") : QLatin1StringView("\""));
}

QString anyOf(const QStringList& alternatives)
{
    if (alternatives.size() == 1)
        return alternatives.front();
    return QLatin1Char('(') + alternatives.join(QLatin1StringView(" OR ")) + QLatin1Char(')');
}

QString allOf(const QStringList& terms)
{
    if (terms.size() == 1)
        return terms.front();
    return QLatin1Char('(') + terms.join(QLatin1StringView(" AND ")) + QLatin1Char(')');
}

/** The runs of @p text between its wildcards, in word characters. */
std::vector<Characters> runsOf(const QString& text)
{
    std::vector<Characters> runs;
    Characters run;
    for (const char32_t c : wordCharacters(text)) {
        if (c == SeparatorBase + u'%' || c == SeparatorBase + u'_') {
            if (!run.empty())
                runs.push_back(std::exchange(run, {}));
            continue;
        }
        run += c;
    }
    if (!run.empty())
        runs.push_back(run);
    return runs;
}

bool hasLongRun(const std::vector<Characters>& runs)
{
    return std::ranges::any_of(runs, [](const Characters& run) { return run.size() >= 3; });
}

/**
 * The words a reason of kind @p kind must hold to be like @p runs: every trigram of the runs of three
 * characters or more, or when there is none, a word beginning with each short run. Empty when the text
 * is only wildcards, which every reason is like.
 */
QStringList reasonTerms(int kind, const std::vector<Characters>& runs)
{
    const Characters kindMark {KindBase + char32_t(kind)};
    QStringList terms;
    const bool trigrams = hasLongRun(runs);
    for (const Characters& run : runs) {
        if (trigrams && run.size() >= 3) {
            for (size_t i = 0; i + 3 <= run.size(); ++i)
                terms << phrase(kindMark + run.substr(i, 3));
        } else if (!trigrams) {
            terms << phrase(kindMark + run, true);
        }
    }
    terms.removeDuplicates();
    return terms;
}

} // namespace

QString AuditSearchTerms::document(int kind, const std::optional<QString>& reason, const std::optional<QString>& userId,
                                   const std::optional<QString>& productId)
{
    // Written straight into one text: a row's words are as many as its reason's characters, and the
    // document is built for every audit row a write stores.
    const char32_t kindMark = KindBase + char32_t(kind);
    const bool whole = reason && indexesWhole(*reason);
    const Characters reasonCharacters
        = reason && !whole ? wordCharacters(*reason) + Characters(2, SeparatorBase) : Characters();
    QString text;
    text.reserve(qsizetype(28 + (reasonCharacters.size() + 2) * 5 + (userId ? userId->size() : 0)
                           + (productId ? productId->size() : 0)));
    const auto word = [&](std::initializer_list<char32_t> characters) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        for (const char32_t c : characters)
            appendCharacter(text, c);
    };
    word({kindMark, WholeKindMark});
    if (userId) {
        word({kindMark, UserMark});
        appendCharacters(text, *userId);
    }
    if (productId) {
        word({kindMark, ProductMark});
        appendCharacters(text, *productId);
    }
    if (whole) {
        text += QLatin1Char(' ');
        text += toText(wholeReasonWord(kind, *reason));
    }
    for (size_t i = 0; i + 2 < reasonCharacters.size(); ++i)
        word({kindMark, reasonCharacters[i], reasonCharacters[i + 1], reasonCharacters[i + 2]});
    return text;
}

QString AuditSearchTerms::match(const AuditSearchRequest& request)
{
    const std::vector<Characters> runs = runsOf(request.text);
    QStringList kinds;
    for (const int kind : request.kinds) {
        QStringList alternatives;
        const QStringList reason = reasonTerms(kind, runs);
        const bool everyRow = request.text.isEmpty() || reason.isEmpty() || !request.wholeReasons
            || (mayHoldProductRows(kind) && !request.productIds);
        if (everyRow) {
            // The user's word alone when there is one: it names fewer rows than the kind's.
            alternatives << phrase(request.userId ? kindWord(kind, UserMark, *request.userId)
                                                  : kindWord(kind, WholeKindMark));
            kinds << alternatives.front();
            continue;
        }
        alternatives << allOf(reason);
        for (const WholeReason& whole : *request.wholeReasons) {
            if (whole.kind == kind)
                alternatives << phrase(wholeReasonWord(kind, whole.reason));
        }
        if (mayHoldProductRows(kind)) {
            for (const QString& product : *request.productIds)
                alternatives << phrase(kindWord(kind, ProductMark, product));
        }
        QString rows = anyOf(alternatives);
        if (request.userId)
            rows = allOf({rows, phrase(kindWord(kind, UserMark, *request.userId))});
        kinds << rows;
    }
    // No stored kind passes the filter: the word of kind 0, under which nothing is stored.
    if (kinds.isEmpty())
        return phrase(kindWord(0, WholeKindMark));
    return kinds.join(QLatin1StringView(" OR "));
}

bool AuditSearchTerms::indexesWhole(const QString& reason)
{
    return std::ranges::none_of(reason, [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool AuditSearchTerms::looksUpByPrefix(const QString& text)
{
    const std::vector<Characters> runs = runsOf(text);
    return !runs.empty() && !hasLongRun(runs);
}

bool AuditSearchTerms::mayHoldProductRows(int kind)
{
    // Sale rows and cash rows are the only ones these filters show, and neither is a product row.
    const int saleOrCash
        = MovementFilterRules::bit(MovementFilter::sales) | MovementFilterRules::bit(MovementFilter::cash);
    return (kind & saleOrCash) == 0;
}

} // namespace korvel
