/*
 * Tests how FolioCounter numbers documents per device and series. For each case the fixture stores
 * documents and counter rows, makes the claims in order and compares both the folios and the
 * counter rows left behind. Where no counter row exists, sales and quotes go on after the largest
 * number in the device's stored folios; once there is a row, it alone decides. A last test claims
 * inside a transaction that is rolled back.
 */
#include "database/folio_counter.h"
#include "database/korvel_database_test.h"
#include "korvel_errors/korvel_error.h"

#include <algorithm>
#include <cctype>
#include <limits>

using namespace Qt::StringLiterals;
using namespace korvel;
using namespace korvel::test;

namespace {

/** A stored document: the device it was made on and its folio. */
struct Document
{
    const char* deviceId;
    const char* folio;
};

/** One claim and the folio it must yield; no folio means it must be refused with a StateError. */
struct Claim
{
    FolioSeries series;
    const char* deviceId;
    std::optional<const char*> folio;
};

// The cases fill these fields by position. Sales and quotes share a type, as do the two counter
// lists, so entries in the wrong place still compile.
struct FolioCase
{
    // Also becomes the name of the test, so two cases must still differ once every character but
    // letters and digits has turned into an underscore.
    const char* name;
    std::vector<Document> sales;
    std::vector<Document> quotes;
    /** sale_folios rows: key and next number. */
    std::vector<std::pair<const char*, qint64>> saleCounters;
    // quote_folios rows, in the same form.
    std::vector<std::pair<const char*, qint64>> quoteCounters;
    // Made in order on one counter. At least one is needed, because the first picks the table to
    // compare.
    std::vector<Claim> claims;
    /** The counters afterwards, in the table of the series of the first claim. */
    std::vector<std::pair<const char*, qint64>> countersAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FolioCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FolioCase& each, std::ostream* out)
{
    *out << each.name;
}

constexpr qint64 Largest = std::numeric_limits<qint64>::max();

// A counter row holds the next number, so claiming V000013 and V000014 leaves 15. All digits of a
// folio are joined: "A-12-B3" reads as 123, which beats 41 and yields V000124.
// 18446744073709551616 is 2^64 and would wrap to 0 in unsigned arithmetic, hence its case.
// Layaways keep their counter in sale_folios under "layaway:" and the device. The expected
// counters must be listed in key order.
const FolioCase folioCases[] = {
    {"first sale of a device without sales",
     {},
     {},
     {},
     {},
     {{FolioSeries::Sale, "d1", "V000001"}, {FolioSeries::Sale, "d1", "V000002"}},
     {{"d1", 3}}},
    {"a device whose sales predate the counter continues after its largest folio",
     {{"d1", "V000007"}, {"d1", "V000012"}, {"d2", "V000099"}},
     {},
     {},
     {},
     {{FolioSeries::Sale, "d1", "V000013"}, {FolioSeries::Sale, "d1", "V000014"}, {FolioSeries::Sale, "d2", "V000100"}},
     {{"d1", 15}, {"d2", 101}}},
    {"the counter row decides once it exists",
     {{"d1", "V000500"}},
     {},
     {{"d1", 8}},
     {},
     {{FolioSeries::Sale, "d1", "V000008"}},
     {{"d1", 9}}},
    {"folios are read by their digits alone, whatever letters they carry",
     {{"d1", "A-12-B3"}, {"d1", "SIN FOLIO"}, {"d1", "V0000000000000000000000000041"}},
     {},
     {},
     {},
     {{FolioSeries::Sale, "d1", "V000124"}},
     {{"d1", 125}}},
    {"a folio whose digits overflow 64 bits is skipped",
     {{"d1", "V99999999999999999999"}, {"d1", "V000003"}, {"d1", "V18446744073709551616"}},
     {},
     {},
     {},
     {{FolioSeries::Sale, "d1", "V000004"}},
     {{"d1", 5}}},
    {"only ASCII digits count",
     {{"d1", "V\u0663\u0664"}, {"d1", "V\uFF15"}},
     {},
     {},
     {},
     {{FolioSeries::Sale, "d1", "V000001"}},
     {{"d1", 2}}},
    {"a number of seven digits is written whole",
     {},
     {},
     {{"d1", 1000000}},
     {},
     {{FolioSeries::Sale, "d1", "V1000000"}},
     {{"d1", 1000001}}},
    {"layaways start at 1 whatever the sales counter holds",
     {{"d1", "V000049"}},
     {},
     {{"d1", 50}},
     {},
     {{FolioSeries::Layaway, "d1", "A000001"},
      {FolioSeries::Sale, "d1", "V000050"},
      {FolioSeries::Layaway, "d1", "A000002"}},
     {{"d1", 51}, {"layaway:d1", 3}}},
    {"quotes continue after the device's quote folios, not its sales",
     {{"d1", "V000900"}},
     {{"d1", "C000004"}, {"d2", "C000040"}},
     {},
     {},
     {{FolioSeries::Quote, "d1", "C000005"}, {FolioSeries::Quote, "d3", "C000001"}},
     {{"d1", 6}, {"d3", 2}}},
    {"the quote counter row decides once it exists",
     {},
     {{"d1", "C000004"}},
     {},
     {{"d1", 2}},
     {{FolioSeries::Quote, "d1", "C000002"}},
     {{"d1", 3}}},
    {"a stored folio at the largest number leaves nothing to claim",
     {{"d1", "V9223372036854775807"}},
     {},
     {},
     {},
     {{FolioSeries::Sale, "d1", std::nullopt}},
     {}},
    {"a counter at the largest number cannot advance",
     {},
     {},
     {{"d1", Largest}},
     {},
     {{FolioSeries::Sale, "d1", std::nullopt}},
     {{"d1", Largest}}},
};

using FolioCounterTransactionTest = KorvelDatabaseTest;

class FolioCounterTest : public KorvelDatabaseTest, public ::testing::WithParamInterface<FolioCase>
{
protected:
    // Must run before the first claim, which may create the counter row; from then on stored
    // folios no longer count.
    void store(const FolioCase& each)
    {
        // Runs on through both loops, so each document of a case gets its own id.
        int number = 0;
        for (const Document& sale : each.sales) {
            // The folio is read as UTF-8 because one case holds non-ASCII digits; read as Latin-1,
            // their bytes would become other characters and the case would test nothing.
            db.insert(SalesTable(),
                      SalesCompanion::insert(QString::number(++number), QString::fromUtf8(sale.folio), u"r1"_s, u"u1"_s,
                                             QLatin1StringView(sale.deviceId), 100, 100, u"cash"_s));
        }
        for (const Document& quote : each.quotes) {
            db.insert(QuotesTable(),
                      QuotesCompanion::insert(QString::number(++number), QLatin1StringView(quote.folio), 100, u"u1"_s,
                                              QLatin1StringView(quote.deviceId)));
        }
        for (const auto& [key, next] : each.saleCounters)
            db.insert(SaleFoliosTable(), SaleFoliosCompanion::insert(QLatin1StringView(key), next));
        for (const auto& [key, next] : each.quoteCounters)
            db.insert(QuoteFoliosTable(), QuoteFoliosCompanion::insert(QLatin1StringView(key), next));
    }

    std::vector<std::pair<QString, qint64>> counters(FolioSeries series)
    {
        // Layaways have no table of their own, so every series but quotes reads sale_folios.
        const QString table = series == FolioSeries::Quote ? u"quote_folios"_s : u"sale_folios"_s;
        std::vector<std::pair<QString, qint64>> found;
        // The order is fixed because the caller compares the lists element by element.
        db.query(u"SELECT device_id, next_value FROM %1 ORDER BY device_id"_s.arg(table), {},
                 [&](const SqlRow& row) { found.emplace_back(row.text(0), row.integer(1)); });
        return found;
    }
};

} // namespace

TEST_P(FolioCounterTest, ClaimsTheNextFolioOfTheDevice)
{
    const FolioCase& each = GetParam();
    store(each);
    FolioCounter counter(db);

    for (const Claim& claim : each.claims) {
        if (claim.folio) {
            // Turned into a std::string so that the text is compared with the expected const
            // char*.
            EXPECT_EQ(counter.claim(claim.series, QLatin1StringView(claim.deviceId)).toStdString(), *claim.folio);
        } else {
            EXPECT_THROW(counter.claim(claim.series, QLatin1StringView(claim.deviceId)), StateError);
        }
    }
    std::vector<std::pair<QString, qint64>> expected;
    for (const auto& [key, next] : each.countersAfter)
        expected.emplace_back(QLatin1StringView(key), next);
    // Compares the whole table, so a row for a device or series that should have none fails too,
    // as does a counter moved by a refused claim.
    EXPECT_EQ(counters(each.claims.front().series), expected);
}

// GoogleTest accepts only letters, digits and underscores in these names, so "device's" becomes
// "device_s".
INSTANTIATE_TEST_SUITE_P(Cases, FolioCounterTest, ::testing::ValuesIn(folioCases),
                         [](const ::testing::TestParamInfo<FolioCase>& testInfo) {
                             std::string name = testInfo.param.name;
                             // The predicate casts to unsigned char because isalnum is undefined
                             // for negative values other than EOF.
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

// The first claim is kept, the second is undone with its transaction, and the third must yield
// C000002 again. A counter that remembered its number outside the database would give C000003.
TEST_F(FolioCounterTransactionTest, AClaimRolledBackWithItsDocumentLeavesTheCounterAsItWas)
{
    FolioCounter counter(db);
    EXPECT_EQ(counter.claim(FolioSeries::Quote, u"d1"_s), u"C000001"_s);
    try {
        db.transaction([&] {
            EXPECT_EQ(counter.claim(FolioSeries::Quote, u"d1"_s), u"C000002"_s);
            // Leaving the lambda by an exception is what makes the transaction roll back.
            throw KorvelError(u"la cotización no se guardó"_s);
        });
    } catch (const KorvelError&) { }

    EXPECT_EQ(counter.claim(FolioSeries::Quote, u"d1"_s), u"C000002"_s);
}
