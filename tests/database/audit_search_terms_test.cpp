// The words of the movements search index find every reason that LIKE '%text%' finds, whatever the
// text holds (letter case, accents, separators, quotes, wildcards, one or two characters at the end),
// under the kind and the user they were stored with; a reason without digits is found by its own word,
// once the store has found it like the text, and so never by words it holds apart.
#include "database/audit_search_terms.h"
#include "korvel_core_sql/sql_connection.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

struct TermsCase
{
    const char* name;
    QString reason;
    QString text;
};

class AuditSearchTermsTest : public ::testing::TestWithParam<TermsCase>
{
protected:
    AuditSearchTermsTest()
        : db(SqlConnection::open(folder.filePath(u"terms.sqlite"_s)))
    {
        db->executeScript(u"CREATE VIRTUAL TABLE audit_search USING fts5(terms, content = '', detail = none,"
                          " columnsize = 0, tokenize = 'ascii')"_s);
    }

    /** The rows whose reason is like the text, by the plain LIKE, and the rows the index finds. */
    bool likes(const QString& reason, const QString& text)
    {
        return db->scalar(u"SELECT ? LIKE ?"_s, {reason, QString(u'%' + text + u'%')})->toInteger() == 1;
    }
    /** Stores the row of @p reason under kind 5, and notes its reason when it is indexed whole. */
    void store(const QString& reason)
    {
        db->execute(u"INSERT INTO audit_search (rowid, terms) VALUES (1, ?)"_s,
                    {AuditSearchTerms::document(5, reason, u"u-1"_s, u"p-1"_s)});
        if (AuditSearchTerms::indexesWhole(reason))
            wholeReasons.push_back({.kind = 5, .reason = reason});
    }
    /** Whether the index finds the row by @p text under @p kinds (of @p user); the text names no product. */
    bool finds(std::vector<int> kinds, const QString& text, std::optional<QString> user = std::nullopt)
    {
        // The reasons indexed whole that are like the text, under the kinds asked, as the store gives them.
        std::vector<WholeReason> like;
        for (const WholeReason& whole : wholeReasons) {
            if (std::ranges::find(kinds, whole.kind) != kinds.end() && likes(whole.reason, text))
                like.push_back(whole);
        }
        const AuditSearchRequest request {.kinds = std::move(kinds),
                                          .text = text,
                                          .userId = std::move(user),
                                          .productIds = std::vector<QString> {},
                                          .wholeReasons = like};
        return db->scalar(u"SELECT count(*) FROM audit_search WHERE audit_search MATCH ?"_s,
                          {AuditSearchTerms::match(request)})
                   ->toInteger()
            > 0;
    }

    test::TempFolder folder;
    std::unique_ptr<SqlConnection> db;
    std::vector<WholeReason> wholeReasons;
};

TEST_P(AuditSearchTermsTest, FindsWhatLikeFindsUnderItsKindAndUser)
{
    const auto& [name, reason, text] = GetParam();
    store(reason);
    const QString trimmed = text.trimmed();
    // The index may find more than LIKE (the caller tests LIKE), never less; for these reasons, exactly
    // what it finds.
    EXPECT_EQ(finds({5}, trimmed), likes(reason, trimmed));
    EXPECT_EQ(finds({3, 5}, trimmed, u"u-1"_s), likes(reason, trimmed));
    EXPECT_FALSE(finds({3}, trimmed)) << "another kind";
    EXPECT_FALSE(finds({5}, trimmed, u"u-2"_s)) << "another user";
    EXPECT_FALSE(finds({}, trimmed)) << "no kind";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AuditSearchTermsTest,
    ::testing::Values(TermsCase {"Word", u"Venta V000123"_s, u"venta"_s},
                      TermsCase {"AcrossWords", u"Venta V000123"_s, u"venta v0"_s},
                      TermsCase {"WholeReason", u"Merma de azucar"_s, u"Merma de azucar"_s},
                      TermsCase {"AsciiCaseFolded", u"Ajuste de INVENTARIO"_s, u"inventario"_s},
                      TermsCase {"Accented", u"Devolución venta V7"_s, u"Devolución"_s},
                      TermsCase {"AccentedCapitalNotFolded", u"Devolución venta V7"_s, u"DEVOLUCIÓN"_s},
                      TermsCase {"Unaccented", u"Devolución venta V7"_s, u"devolucion"_s},
                      TermsCase {"OneLetterAtTheEnd", u"Venta V7"_s, u"7"_s},
                      TermsCase {"TwoLettersAtTheEnd", u"Venta V17"_s, u"17"_s},
                      TermsCase {"OneAccentedLetter", u"Café"_s, u"é"_s},
                      TermsCase {"Separators", u"AJUSTE 50_50 \"lote\""_s, u"50 \"lote\""_s},
                      TermsCase {"Quote", u"Café \"Oro\""_s, u"\""_s},
                      TermsCase {"Underscore", u"AJUSTE 50_50"_s, u"e 5_"_s},
                      TermsCase {"PercentInside", u"Ajuste de inventario"_s, u"aj%inv"_s},
                      TermsCase {"OnlyWildcards", u"Venta V1"_s, u"%_"_s},
                      TermsCase {"ShortRunsBetweenWildcards", u"Venta V1"_s, u"v%1"_s},
                      TermsCase {"PrivateUseLookalike", u"Venta \uE005V1"_s, u"\uE005v"_s},
                      TermsCase {"Emoji", u"Regalo 🎁 caja"_s, u"🎁 c"_s},
                      TermsCase {"NothingLikeIt", u"Venta V000123"_s, u"venta ve"_s},
                      TermsCase {"WordsOfAWholeReasonApart", u"Ajuste de inventario"_s, u"de de"_s},
                      TermsCase {"StartOfAWholeReason", u"Ajuste de inventario"_s, u"aj"_s},
                      TermsCase {"ShortNothing", u"Venta V000123"_s, u"zq"_s}),
    [](const ::testing::TestParamInfo<TermsCase>& row) { return std::string(row.param.name); });

TEST(AuditSearchTermsProducts, AProductRowIsFoundByTheProductsTheTextNames)
{
    test::TempFolder folder;
    const auto db = SqlConnection::open(folder.filePath(u"terms.sqlite"_s));
    db->executeScript(u"CREATE VIRTUAL TABLE audit_search USING fts5(terms, content = '', detail = none,"
                      " columnsize = 0, tokenize = 'ascii')"_s);
    db->execute(u"INSERT INTO audit_search (rowid, terms) VALUES (1, ?)"_s,
                {AuditSearchTerms::document(1, std::nullopt, std::nullopt, u"p-1"_s)});
    const auto finds = [&](std::optional<std::vector<QString>> products) {
        return db
            ->scalar(u"SELECT count(*) FROM audit_search WHERE audit_search MATCH ?"_s,
                     {AuditSearchTerms::match({.kinds = {1}, .text = u"galletas"_s, .productIds = products})})
            ->toInteger();
    };
    EXPECT_EQ(finds(std::vector<QString> {u"p-2"_s, u"p-1"_s}), 1);
    EXPECT_EQ(finds(std::vector<QString> {u"p-2"_s}), 0);
    // Too many products to name: every row of the kind is a candidate.
    EXPECT_EQ(finds(std::nullopt), 1);
}

TEST(AuditSearchTermsWholeReasons, TooManyReasonsLikeTheTextMakeEveryRowOfTheKindACandidate)
{
    test::TempFolder folder;
    const auto db = SqlConnection::open(folder.filePath(u"terms.sqlite"_s));
    db->executeScript(u"CREATE VIRTUAL TABLE audit_search USING fts5(terms, content = '', detail = none,"
                      " columnsize = 0, tokenize = 'ascii')"_s);
    db->execute(u"INSERT INTO audit_search (rowid, terms) VALUES (1, ?)"_s,
                {AuditSearchTerms::document(1, u"Merma por caducidad"_s, std::nullopt, std::nullopt)});
    const auto finds = [&](std::optional<std::vector<WholeReason>> reasons) {
        return db
            ->scalar(u"SELECT count(*) FROM audit_search WHERE audit_search MATCH ?"_s,
                     {AuditSearchTerms::match({.kinds = {1},
                                               .text = u"caduc"_s,
                                               .productIds = std::vector<QString> {},
                                               .wholeReasons = std::move(reasons)})})
            ->toInteger();
    };
    EXPECT_EQ(finds(std::vector<WholeReason> {{.kind = 1, .reason = u"Merma por caducidad"_s}}), 1);
    EXPECT_EQ(finds(std::vector<WholeReason> {{.kind = 2, .reason = u"Merma por caducidad"_s}}), 0) << "another kind";
    EXPECT_EQ(finds(std::vector<WholeReason> {{.kind = 1, .reason = u"Merma por caducidad."_s}}), 0)
        << "another reason";
    EXPECT_EQ(finds(std::nullopt), 1);
}

} // namespace
