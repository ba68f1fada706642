// Golden byte files for the printout of a stored quote: each folder under KORVEL_QUOTE_PRINT_DATA_DIR holds the
// expected.hex of one case below. KORVEL_UPDATE_GOLDEN=1 rewrites them from the current output, to review with
// git diff.
#include "core/constants/module_set.h"
#include "repositories/quote_print_record.h"
#include "repositories/quote_repository.h"
#include "sale_test_fixture.h"
#include "support/golden_hex.h"

#include <QDir>

namespace korvel::test {
namespace {

struct QuotePrintCase
{
    const char* name;
    int paperWidthMm;
    /** Nothing: no business profile. */
    std::optional<QString> businessName;
    QString creatorId;
    /** Product name, unit, quantity, unit price in cents. */
    std::vector<std::tuple<QString, QString, double, qint64>> lines;
};

class QuotePrintTest : public SaleTest, public testing::WithParamInterface<QuotePrintCase>
{
protected:
    QuotePrintTest() { addUser(userId, QStringLiteral("cashier")); }

    Quote storeQuote(const QuotePrintCase& row)
    {
        if (row.businessName)
            profile().updateBusinessSettings(ModuleSet {}, *row.businessName, BusinessGiro::groceryStore);
        std::vector<QuoteLine> lines;
        for (const auto& [name, unit, quantity, price] : row.lines) {
            Product product = addProduct(name);
            db.execute(QStringLiteral("UPDATE products SET unit = ? WHERE id = ?"), {unit, product.id});
            lines.push_back({this->product(product.id), quantity, price});
        }
        return repositories.quotes().create(AutoRoundingConfig {}, std::nullopt, deviceId, lines, std::nullopt,
                                            row.creatorId);
    }
};

TEST_P(QuotePrintTest, BytesMatchTheGoldenFile)
{
    const QuotePrintCase& row = GetParam();
    const Quote quote = storeQuote(row);
    const ThermalTicketData data = QuotePrintRecord::read(repositories, quote).ticketData();
    EXPECT_EQ(data.subtitle, QStringLiteral("COTIZACIÓN"));
    EXPECT_FALSE(data.showPayment);
    const QByteArray actual = buildEscPosTicket(data, {}, row.paperWidthMm);

    const QString expectedPath = QDir(QStringLiteral(KORVEL_QUOTE_PRINT_DATA_DIR)).filePath(QLatin1StringView(row.name))
        + QStringLiteral("/expected.hex");
    if (updatingGoldenFiles()) {
        QDir().mkpath(QFileInfo(expectedPath).path());
        QFile file(expectedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(toGoldenHex(actual));
        return;
    }
    const QByteArray expected = parseGoldenHex(readWholeFile(expectedPath));
    ASSERT_FALSE(expected.isEmpty()) << "no " << expectedPath.toStdString();
    EXPECT_EQ(toGoldenHex(actual).toStdString(), toGoldenHex(expected).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotePrintTest,
    testing::Values(
        // The cash-rounded total spread over the line: 3 × $3.33 prints $10.00; no profile and a creator without
        // a user row print "KORVEL POS" twice and "Cajero: -".
        QuotePrintCase {"rounded_line_unknown_creator_32",
                        58,
                        std::nullopt,
                        QStringLiteral("gone-user"),
                        {{QStringLiteral("Galletas"), QStringLiteral("pieza"), 3, 333}}},
        // A blank business name reads as no name; 1.5 kg counts as one article and 2 + 3 pieces as five.
        QuotePrintCase {"kilos_and_pieces_48",
                        80,
                        QStringLiteral("   "),
                        QStringLiteral("u-1"),
                        {{QStringLiteral("Queso Oaxaca"), QStringLiteral("kg"), 1.5, 18000},
                         {QStringLiteral("Refresco de cola 600 ml"), QStringLiteral("pieza"), 2, 2250},
                         {QStringLiteral("Pan"), QStringLiteral("pieza"), 3, 350}}}),
    [](const testing::TestParamInfo<QuotePrintCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace korvel::test
