/*
 * Compares catalogues signed with fixed keys against files stored beside the tests, so a change in
 * the envelope, the canonical form or the signing shows up as a byte difference. For each case the
 * envelope is built from a template, decoded, optionally written to disk, then compared with the
 * stored copy. A last test reads one stored file field by field.
 */
#include "core/security/catalog_codec.h"
#include "support/case_name.h"
#include "support/supplier_catalog_signer.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

/**
 * The signed catalogues kept beside the tests, each with the exact bytes its signature covers. They
 * are signed with fixed test keys, so signing their payload text again gives the same file; run with
 * KORVEL_WRITE_GOLDEN=1 to write them after a deliberate change.
 */
struct GoldenCase
{
    const char* name;
    std::function<SupplierCatalogSigner()> signer;
    QString payloadTemplate; // "%KEY%" stands for the signer's public key
};

// Gathers awkward input in four items: a null brand, missing members, an empty barcode, an unknown
// member, and escaped quotes and a backslash. The issue time has an offset and microseconds.
const QString grocery
    = u"{\"supplierBusinessName\":\"Distribuidora Norte\",\"supplierInstallationId\":\"inst-norte-0001\","
      "\"supplierInstallationPublicKey\":\"%KEY%\",\"issuedAt\":\"2025-03-04T04:00:00.250125-06:00\",\"items\":["
      "{\"distributionProductId\":\"DN-100\",\"upc\":\"7501000100010\",\"name\":\"Arroz súper extra 1 kg\","
      "\"brand\":\"Verde Valle\",\"category\":\"Granos\",\"priceCents\":2350,\"unit\":\"pieza\"},"
      "{\"distributionProductId\":\"DN-200\",\"upc\":\"7501000200020\",\"name\":\"Frijol negro 900 g\","
      "\"brand\":null,\"priceCents\":3190,\"unit\":\"pieza\"},"
      "{\"distributionProductId\":\"DN-300\",\"upc\":\"\",\"name\":\"Azúcar estándar a granel\","
      "\"priceCents\":2800,\"unit\":\"kg\",\"origen\":\"Veracruz\"},"
      "{\"distributionProductId\":\"DN-400\",\"upc\":\"7501000400040\",\"name\":\"Café \\\"Oaxaca\\\" molido 400 g\","
      "\"brand\":\"Finca\\\\Alta\",\"category\":\"Café / Té\",\"priceCents\":8990,\"unit\":\"pieza\"}]}"_s;

QString dataFile(const char* name, const char* suffix)
{
    return QStringLiteral(KORVEL_SUPPLIER_CATALOG_DATA_DIR "/") + QString::fromLatin1(name)
        + QString::fromLatin1(suffix);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that can't be opened gives empty bytes, so a missing golden file shows up as a failed
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The file closes as this function returns, which flushes the bytes before the test reads them
    // back.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class GoldenCatalogue : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P(GoldenCatalogue, DecodesToItsSignedBytesAndIsReproducible)
{
    const GoldenCase& c = GetParam();
    const SupplierCatalogSigner signer = c.signer();
    const QString text = QString(c.payloadTemplate).replace(u"%KEY%"_s, signer.publicKeyBase64());
    const QString envelope = signer.envelopeOfText(text) + u'\n';
    // Decoding comes before any writing, so an envelope that doesn't verify throws here and leaves
    // the stored files alone.
    const QByteArray canonical = CatalogCodec::canonicalJson(CatalogCodec::decode(envelope));
    // A writing run compares the files with what it has just written, so only a later run without
    // the variable tests them against the code.
    if (qEnvironmentVariableIsSet("KORVEL_WRITE_GOLDEN")) {
        writeFile(dataFile(c.name, ".kvx"), envelope.toUtf8());
        writeFile(dataFile(c.name, ".canonical.json"), canonical);
    }
    const QByteArray stored = readFile(dataFile(c.name, ".kvx"));
    EXPECT_EQ(stored, envelope.toUtf8());
    EXPECT_EQ(CatalogCodec::canonicalJson(CatalogCodec::decode(QString::fromUtf8(stored))),
              readFile(dataFile(c.name, ".canonical.json")));
}

// The second row also decodes, because %KEY% becomes the impostor's own key and the signature
// matches it. Decoding proves that a catalogue agrees with the key it names, not that the key
// belongs to the known supplier. Its price of 1 in place of 2350 tells the two apart.
INSTANTIATE_TEST_SUITE_P(Files, GoldenCatalogue,
                         ::testing::Values(GoldenCase {"surtido_norte", &SupplierCatalogSigner::golden, grocery},
                                           // The same supplier id and items under a key that is not the supplier's.
                                           GoldenCase {"surtido_norte_otra_llave", &SupplierCatalogSigner::impostor,
                                                       QString(grocery).replace(u"2350"_s, u"1"_s)}),
                         CaseName());

TEST(GoldenCatalogueContent, ReadsEveryFieldAsTheSupplierWroteIt)
{
    const KorvelCatalogPayload payload
        = CatalogCodec::decode(QString::fromUtf8(readFile(dataFile("surtido_norte", ".kvx"))));
    // 04:00 at -06:00 is 10:00 UTC, and the microseconds survive.
    EXPECT_EQ(payload.issuedAt.toIsoText(), u"2025-03-04T10:00:00.250125Z");
    ASSERT_EQ(payload.items.size(), 4);
    EXPECT_EQ(payload.items[0].category, u"Granos"_s);
    // A null brand reads as no value, whereas the empty barcode of the next item stays an empty
    // text.
    EXPECT_EQ(payload.items[1].brand, std::nullopt);
    EXPECT_EQ(payload.items[2].upc, QString());
    EXPECT_EQ(payload.items[3].name, u"Café \"Oaxaca\" molido 400 g");
    EXPECT_EQ(payload.items[3].brand, u"Finca\\Alta"_s);
}

} // namespace
