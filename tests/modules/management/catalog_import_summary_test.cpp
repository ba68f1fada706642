// The lines of the import summary and the suggested export name.
#include "modules/management/application/catalog_import_summary.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Checks the wording of an import summary and the file name proposed for an export, with no screen
// involved. Each row of the parameter table pairs a CatalogImportResult with the exact texts
// expected from catalogImportSummaryLines, so wording, singular and plural forms and order are all
// pinned. The parameterised test runs once for each row and reads it through GetParam(). A
// separate test gives catalogFileName a fixed date and time.
struct SummaryCase
{
    std::string name;
    CatalogImportResult result;
    // Expected texts in display order. They are compared exactly, accents and quotation marks
    // included.
    QStringList lines;
};

// Empty because each case is complete in its parameter: no set-up is needed and no state passes
// from one row to the next.
class SummaryLines : public ::testing::TestWithParam<SummaryCase>
{
};

TEST_P(SummaryLines, ListOnlyWhatHappened)
{
    // Collecting the texts into one list lets a single comparison catch a missing line, an extra
    // line and a wrong order alike.
    QStringList texts;
    for (const CatalogImportSummaryLine& line : catalogImportSummaryLines(GetParam().result))
        texts.append(line.text);
    EXPECT_EQ(texts, GetParam().lines);
}

// Counts left out of a row keep their defaults. Time comes first, with a rate when it is given in
// seconds: 1000 created in 2.5 s is 400 per second, while 90 s reads 1.5 min without a rate. Zero
// counts drop their line, except created, which stays as "0 productos nuevos creados". With 7
// failed and 6 recorded, five are named and the remainder is 7 - 5 = 2, taken from the failed
// count and not from the recorded list. One of each in 2 s still gives 2 per second, so the rate
// covers more than created and updated rows.
INSTANTIATE_TEST_SUITE_P(
    CatalogImport, SummaryLines,
    ::testing::Values(
        SummaryCase {"SecondsAndRate",
                     {.created = 1000, .durationMicroseconds = 2'500'000},
                     {QStringLiteral("Tiempo exacto: 2.5 segs (400 prod/seg)"),
                      QStringLiteral("1000 productos nuevos creados")}},
        SummaryCase {"NoMeasurableTime",
                     {.created = 3, .durationMicroseconds = 900},
                     {QStringLiteral("3 productos nuevos creados")}},
        SummaryCase {"MinutesAndEveryCount",
                     {.created = 1,
                      .updated = 2,
                      .skippedExisting = 3,
                      .failed = 4,
                      .sentToReview = 5,
                      .durationMicroseconds = 90'000'000},
                     {QStringLiteral("Tiempo exacto: 1.5 min"), QStringLiteral("1 producto nuevo creado"),
                      QStringLiteral("2 productos actualizados"),
                      QStringLiteral("3 omitidos: ya tenías un producto con el mismo código (no se tocó nada suyo)"),
                      QStringLiteral("4 renglones no se pudieron importar (sin código, nombre o precio)"),
                      QStringLiteral("5 se parecen a productos que ya tenías: quedaron en \"Artículos por revisar\" "
                                     "(Configuración) para que decidas si son duplicados")}},
        SummaryCase {"FirstFailedLinesNamed",
                     {.failed = 7,
                      .failures = {{2, QStringLiteral("«precio_venta» no es un número válido.")},
                                   {3, QStringLiteral("no tiene nombre.")},
                                   {4, QStringLiteral("no tiene nombre.")},
                                   {5, QStringLiteral("no tiene nombre.")},
                                   {6, QStringLiteral("no tiene nombre.")},
                                   {8, QStringLiteral("«marca» tiene caracteres no permitidos.")}}},
                     {QStringLiteral("0 productos nuevos creados"),
                      QStringLiteral("7 renglones no se pudieron importar (sin código, nombre o precio)"),
                      QStringLiteral("Línea 2: «precio_venta» no es un número válido."),
                      QStringLiteral("Línea 3: no tiene nombre."), QStringLiteral("Línea 4: no tiene nombre."),
                      QStringLiteral("Línea 5: no tiene nombre."), QStringLiteral("Línea 6: no tiene nombre."),
                      QStringLiteral("y 2 renglones más.")}},
        SummaryCase {"OneMoreFailedLine",
                     {.failed = 2, .failures = {{9, QStringLiteral("no tiene nombre.")}}},
                     {QStringLiteral("0 productos nuevos creados"),
                      QStringLiteral("2 renglones no se pudieron importar (sin código, nombre o precio)"),
                      QStringLiteral("Línea 9: no tiene nombre."), QStringLiteral("y 1 renglón más.")}},
        // A few milliseconds read as "0.0 segs": neither that time nor a rate beside it is shown.
        SummaryCase {"TimeThatReadsAsZero",
                     {.created = 1, .durationMicroseconds = 8'000},
                     {QStringLiteral("1 producto nuevo creado")}},
        SummaryCase {"OneOfEachInTheSingular",
                     {.created = 1,
                      .updated = 1,
                      .skippedExisting = 1,
                      .failed = 1,
                      .sentToReview = 1,
                      .durationMicroseconds = 2'000'000},
                     {QStringLiteral("Tiempo exacto: 2.0 segs (2 prod/seg)"), QStringLiteral("1 producto nuevo creado"),
                      QStringLiteral("1 producto actualizado"),
                      QStringLiteral("1 omitido: ya tenías un producto con el mismo código (no se tocó nada suyo)"),
                      QStringLiteral("1 renglón no se pudo importar (sin código, nombre o precio)"),
                      QStringLiteral("1 se parece a productos que ya tenías: quedó en \"Artículos por revisar\" "
                                     "(Configuración) para que decidas si son duplicados")}},
        SummaryCase {"AllCodesKnown",
                     {.skippedExisting = 7},
                     {QStringLiteral("0 productos nuevos creados"),
                      QStringLiteral("7 omitidos: ya tenías un producto con el mismo código (no se tocó nada suyo)")}}),
    CaseName());

TEST(CatalogFileName, NamesTheLocalDateAndTime)
{
    // Each part is padded with zeros: 9:15:02 on 4 March 2025 becomes 20250304_091502. The export
    // test of the transfer screen expects the same name for the same instant, so a change of
    // format must be made in both.
    EXPECT_EQ(catalogFileName(QDateTime(QDate(2025, 3, 4), QTime(9, 15, 2))),
              QStringLiteral("catalogo_config_20250304_091502.kvc"));
}

} // namespace
} // namespace korvel::test
