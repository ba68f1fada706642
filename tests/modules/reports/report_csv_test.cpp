// Golden files for the CSV report. Each folder under KORVEL_REPORT_CSV_DATA_DIR holds one case:
// case.json (the range, the profit as [revenue, cost, lines without cost], the best sellers as
// [name, quantity, revenue] and the cashiers as [name, sales, revenue]) and expected.csv, byte for byte.
// KORVEL_UPDATE_GOLDEN=1 rewrites expected.csv from the current output, to review with git diff.
#include "modules/reports/application/report_csv.h"
#include "modules/reports/application/report_quantity_text.h"
#include "modules/reports/application/report_range.h"
#include "support/case_name.h"
#include "support/temp_folder.h"
#include "korvel_errors/korvel_error.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <ctime>
#include <limits>

using namespace korvel;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Turns an ISO date into local midnight, the form in which ReportCsv::Input takes its bounds. Text
// that is no date gives an invalid date-time.
QDateTime dayStart(const QJsonValue& value)
{
    return QDate::fromString(value.toString(), Qt::ISODate).startOfDay();
}

// Cells are read by position, so their order in case.json matters. JSON numbers arrive as doubles,
// which hold whole cents exactly up to 2^53. An absent list gives no rows, and an absent profit
// gives three zeros.
ReportCsv::Input inputOf(const QJsonObject& setup)
{
    ReportCsv::Input input;
    input.from = dayStart(setup.value(u"from"));
    input.to = dayStart(setup.value(u"to"));
    const QJsonArray profit = setup.value(u"profit").toArray();
    input.profit = {qint64(profit[0].toDouble()), qint64(profit[1].toDouble()), qint64(profit[2].toDouble())};
    for (const QJsonValue& row : setup.value(u"topProducts").toArray()) {
        const QJsonArray cells = row.toArray();
        input.topProducts.push_back({cells[0].toString(), cells[1].toDouble(), qint64(cells[2].toDouble())});
    }
    for (const QJsonValue& row : setup.value(u"cashiers").toArray()) {
        const QJsonArray cells = row.toArray();
        input.cashiers.push_back({cells[0].toString(), qint64(cells[1].toDouble()), qint64(cells[2].toDouble())});
    }
    return input;
}

class ReportCsvGoldenTest : public testing::TestWithParam<QString>
{
};

TEST_P(ReportCsvGoldenTest, TextMatchesTheGoldenFile)
{
    const QDir folder(QStringLiteral(KORVEL_REPORT_CSV_DATA_DIR) + u'/' + GetParam());
    QJsonParseError error;
    const QJsonDocument setup = QJsonDocument::fromJson(readFile(folder.filePath(QStringLiteral("case.json"))), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QByteArray actual = ReportCsv::content(inputOf(setup.object())).toUtf8();
    const QString expectedPath = folder.filePath(QStringLiteral("expected.csv"));
    // Only the value 1 rewrites the file; an unset variable reads as 0. The early return skips the
    // comparison, which would merely compare the output with itself.
    if (qEnvironmentVariableIntValue("KORVEL_UPDATE_GOLDEN") == 1) {
        QFile file(expectedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(actual);
        return;
    }
    const QByteArray expected = readFile(expectedPath);
    // Tells an absent golden file apart from one whose text differs.
    ASSERT_FALSE(expected.isEmpty()) << "no expected.csv in " << folder.path().toStdString();
    EXPECT_EQ(actual.toStdString(), expected.toStdString());
    // Checked on the output itself, so a golden file rewritten with a byte-order mark or CRLF line
    // ends could not hide either of them.
    EXPECT_FALSE(actual.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(actual.contains("\r\n"));
}

// The folders are listed when the tests are registered, so a new folder becomes a case without a
// code change. Its name becomes part of the test name, so it must hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReportCsvGoldenTest,
                         testing::ValuesIn(QDir(QStringLiteral(KORVEL_REPORT_CSV_DATA_DIR))
                                               .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)),
                         [](const testing::TestParamInfo<QString>& param) { return param.param.toStdString(); });

struct CellCase
{
    std::string name;
    QString text;
    QString cell;
};

class ReportCsvCellTest : public testing::TestWithParam<CellCase>
{
};

// Two steps in a fixed order. Text whose first character after any blanks is a formula sign gets
// an apostrophe in front, with the blanks kept. Then text holding a comma, double quote or line
// break is wrapped in double quotes, with inner ones doubled.
TEST_P(ReportCsvCellTest, GuardsFormulasAndQuotesWhatSplitsACell)
{
    EXPECT_EQ(ReportCsv::cell(GetParam().text), GetParam().cell);
}

// FormulaWithComma needs both steps: =A1,B1 first becomes '=A1,B1 and then "'=A1,B1", so the
// apostrophe ends up inside the quotes. A-1 stays as it is, because its sign does not lead the
// text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportCsvCellTest,
    testing::Values(CellCase {"Plain", QStringLiteral("Pan dulce"), QStringLiteral("Pan dulce")},
                    CellCase {"Empty", QString(), QString()},
                    CellCase {"Formula", QStringLiteral("=SUM(A1)"), QStringLiteral("'=SUM(A1)")},
                    CellCase {"LeadingMinus", QStringLiteral("-Ana"), QStringLiteral("'-Ana")},
                    CellCase {"AtSign", QStringLiteral("@x"), QStringLiteral("'@x")},
                    CellCase {"BlanksBeforePlusAreKept", QStringLiteral("  +52"), QStringLiteral("'  +52")},
                    CellCase {"TabAndNoBreakSpaceBeforeEquals", QStringLiteral("\t\u00A0=1"),
                              QStringLiteral("'\t\u00A0=1")},
                    CellCase {"SignInsideTheText", QStringLiteral("A-1"), QStringLiteral("A-1")},
                    CellCase {"Comma", QStringLiteral("Refresco, 600 ml"), QStringLiteral("\"Refresco, 600 ml\"")},
                    CellCase {"DoubleQuote", QStringLiteral("Dice \"hola\""), QStringLiteral("\"Dice \"\"hola\"\"\"")},
                    CellCase {"FormulaWithComma", QStringLiteral("=A1,B1"), QStringLiteral("\"'=A1,B1\"")},
                    CellCase {"LineFeed", QStringLiteral("a\nb"), QStringLiteral("\"a\nb\"")},
                    // A lone carriage return starts a new row in spreadsheet programs: quoted too.
                    CellCase {"CarriageReturn", QStringLiteral("Pan\r=1+1"), QStringLiteral("\"Pan\r=1+1\"")},
                    CellCase {"LeadingLineBreakThenFormula", QStringLiteral("\r\n=1"), QStringLiteral("\"'\r\n=1\"")}),
    test::CaseName());

TEST(ReportCsvNumberTest, PesosAndDatesHaveFixedForms)
{
    EXPECT_EQ(ReportCsv::pesos(123456), QStringLiteral("1234.56"));
    // The whole part of -5 cents is 0, which carries no sign, so the minus has to come from the
    // amount itself.
    EXPECT_EQ(ReportCsv::pesos(-5), QStringLiteral("-0.05"));
    EXPECT_EQ(ReportCsv::pesos(0), QStringLiteral("0.00"));
    // The lowest qint64 has no positive counterpart, so a conversion that simply negates the
    // amount would overflow here.
    EXPECT_EQ(ReportCsv::pesos(std::numeric_limits<qint64>::min()), QStringLiteral("-92233720368547758.08"));
    // The time of day is dropped, not rounded: one minute before midnight still gives the same
    // date.
    EXPECT_EQ(ReportCsv::dateOnly(QDateTime(QDate(2025, 3, 7), QTime(23, 59))), QStringLiteral("2025-03-07"));
}

TEST(ReportCsvWriteTest, WritesUnderTheReportsFolderAndReplacesAnExportOfTheSameSecond)
{
    test::TempFolder documents;
    ReportCsv::Input input;
    input.from = QDate(2025, 3, 1).startOfDay();
    input.to = QDate(2025, 3, 16).startOfDay();
    // The file name is built from this moment down to the second: 16 March 2025 at 9:30:05 gives
    // 20250316_093005. A second write with the same stamp therefore aims at the same path.
    const QDateTime stamp(QDate(2025, 3, 16), QTime(9, 30, 5));
    const QString path = ReportCsv::write(input, stamp, documents.path());
    EXPECT_EQ(path, documents.path() + QStringLiteral("/Korvel POS Reportes/reporte_20250316_093005.csv"));
    // Makes the second export differ from the first, so the comparison below can only pass if the
    // old content was replaced.
    input.cashiers.push_back({QStringLiteral("Ana"), 1, 100});
    EXPECT_EQ(ReportCsv::write(input, stamp, documents.path()), path);
    EXPECT_EQ(readFile(path), ReportCsv::content(input).toUtf8());
    EXPECT_EQ(QDir(documents.path() + QStringLiteral("/Korvel POS Reportes")).entryList(QDir::Files).size(), 1);
}

TEST(ReportCsvWriteTest, AFailedWriteThrowsAndLeavesNoFile)
{
    test::TempFolder documents;
    // The reports folder cannot be made: a file holds its name.
    QFile blocker(documents.path() + QStringLiteral("/Korvel POS Reportes"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // An empty input is enough, because only the folder decides the outcome here.
    EXPECT_THROW(ReportCsv::write({}, QDateTime::currentDateTime(), documents.path()), KorvelError);

    // The file cannot take its name (a folder holds it): nothing is left behind, not even a temporary file.
    test::TempFolder other;
    const QDateTime stamp(QDate(2025, 3, 16), QTime(9, 30, 5));
    const QString reports = other.path() + QStringLiteral("/Korvel POS Reportes");
    // The folder's name must match the one the stamp gives, or write() would find its target free
    // and succeed.
    ASSERT_TRUE(QDir().mkpath(reports + QStringLiteral("/reporte_20250316_093005.csv")));
    EXPECT_THROW(ReportCsv::write({}, stamp, other.path()), KorvelError);
    // The blocking folder itself is not counted, since only files are listed. Hidden ones are
    // included so that a temporary file with a leading dot would show.
    EXPECT_EQ(QDir(reports).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

struct QuantityCase
{
    std::string name;
    double quantity;
    QString unit;
    QString rowText;
    QString stock;
};

class ReportQuantityTextTest : public testing::TestWithParam<QuantityCase>
{
};

// The row text drops the decimals of a whole number and otherwise shows two, while the stock label
// shows three. The unit is trimmed, and a blank one leaves no trailing space: 0.5 with " kg "
// gives 0.50 and 0.500 kg.
TEST_P(ReportQuantityTextTest, RowsUseTwoDecimalsAndStockLabelsThree)
{
    EXPECT_EQ(reportQuantityText(GetParam().quantity), GetParam().rowText);
    EXPECT_EQ(stockLabel(GetParam().unit, GetParam().quantity), GetParam().stock);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportQuantityTextTest,
    testing::Values(QuantityCase {"Whole", 12, QStringLiteral("pieza"), QStringLiteral("12"), QStringLiteral("12 pieza")},
                    QuantityCase {"Half", 0.5, QStringLiteral(" kg "), QStringLiteral("0.50"), QStringLiteral("0.500 kg")},
                    QuantityCase {"OneAndAHalf", 1.5, QString(), QStringLiteral("1.50"), QStringLiteral("1.500")},
                    QuantityCase {"BlankUnit", 3, QStringLiteral("  "), QStringLiteral("3"), QStringLiteral("3")},
                    QuantityCase {"Negative", -2.25, QStringLiteral("kg"), QStringLiteral("-2.25"),
                                  QStringLiteral("-2.250 kg")}),
    test::CaseName());

TEST(ReportRangeTest, BoundsAreLocalDayStartsAndTheLabelFollowsTheChoice)
{
    const QDate today(2025, 3, 20);
    // A range without dates works its bounds out from the day passed in. Thirty days counting 20
    // March start 29 days earlier, on 19 February, and the end is the start of the day after, 21
    // March.
    const ReportRange none;
    EXPECT_EQ(none.from(today), QDate(2025, 2, 19).startOfDay());
    EXPECT_EQ(none.to(today), QDate(2025, 3, 21).startOfDay());
    EXPECT_EQ(none.label(), QStringLiteral("últimos 30 días"));

    // Same bounds as the default, but chosen dates are spelled out in the label, which names the
    // last day included and not the exclusive end.
    const ReportRange preset = ReportRange::lastDays(30, today);
    EXPECT_EQ(preset.from(today), none.from(today));
    EXPECT_EQ(preset.to(today), none.to(today));
    EXPECT_EQ(preset.label(), QStringLiteral("19/02/2025 – 20/03/2025"));
    EXPECT_EQ(ReportRange::lastDays(7, today).label(), QStringLiteral("14/03/2025 – 20/03/2025"));

    const ReportRange single(QDate(2025, 3, 1), QDate(2025, 3, 1));
    EXPECT_EQ(single.label(), QStringLiteral("01/03/2025 – 01/03/2025"));
    // The end is the next midnight, so a range of one day spans 86,400 seconds rather than none.
    EXPECT_EQ(single.from(today).secsTo(single.to(today)), 86'400);
}

TEST(ReportRangeTest, ARangeAcrossAClockChangeKeepsWholeDays)
{
    // Kept apart from the value, because qgetenv() returns an empty array both for an unset
    // variable and for one set to nothing, and the two are restored differently.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    const ReportRange weekend(QDate(2025, 3, 8), QDate(2025, 3, 9)); // clocks go forward on 9 March
    const QDate today(2025, 3, 20);
    // With zone data, New York is five hours behind UTC on 8 March and four on 10 March. Equal
    // offsets mean that the clock change is unknown here and the span below would prove nothing.
    const bool zoneKnown
        = QDate(2025, 3, 8).startOfDay().offsetFromUtc() != QDate(2025, 3, 10).startOfDay().offsetFromUtc();
    // Local date-times follow the zone in force when read: measure before the zone goes back.
    const qint64 span = weekend.from(today).secsTo(weekend.to(today));
    const QString toText = ReportCsv::dateOnly(weekend.to(today));
    // The zone goes back before the skip below can leave the test; otherwise later tests would run
    // in New York time.
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    tzset();
    if (!zoneKnown)
        GTEST_SKIP() << "no time-zone data for America/New_York";
    // 172,800 seconds less the lost hour is 169,200. An end found by adding two blocks of 24 hours
    // would land at 01:00 on 10 March instead of midnight.
    EXPECT_EQ(span, 2 * 86'400 - 3'600);
    EXPECT_EQ(toText, QStringLiteral("2025-03-10"));
}

} // namespace
