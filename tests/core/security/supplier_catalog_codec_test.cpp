/*
 * Checks how a signed supplier catalogue is read, from the envelope text down to single fields.
 * The acceptance cases build an envelope with a test signer, often change it after signing, and
 * pass it to decode, which either returns the payload or throws one expected message. The
 * signature covers a canonical JSON form and not the text as sent, so many cases hinge on whether
 * a change survives into that form. Smaller suites then test the envelope, the canonical bytes,
 * the issue time and the key fingerprint separately.
 */
#include "core/security/catalog_codec.h"
#include "core/security/catalog_format_error.h"
#include "core/security/korvel_envelope.h"
#include "korvel_crypto/base64.h"
#include "support/case_name.h"
#include "support/supplier_catalog_signer.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

const QString untrusted = CatalogFormatError::untrustedMessage();

// Writes the JSON by hand in an order that differs from the canonical one, so a valid case also
// shows that member order doesn't matter. The items argument is inserted as raw JSON, which lets a
// case supply an empty list or a wrong type.
QString payloadText(const SupplierCatalogSigner& signer, const QString& issuedAt = u"2025-03-04T10:00:00.000Z"_s,
                    const QString& items
                    = u"[{\"distributionProductId\":\"d-1\",\"upc\":\"7501\",\"name\":\"Arroz 1 kg\","
                      "\"brand\":\"Verde Valle\",\"priceCents\":2350,\"unit\":\"pieza\"}]"_s)
{
    return u"{\"supplierBusinessName\":\"Distribuidora Norte\",\"supplierInstallationId\":\"inst-norte\","
           "\"supplierInstallationPublicKey\":\""_s
        + signer.publicKeyBase64() + u"\",\"issuedAt\":\""_s + issuedAt + u"\",\"items\":"_s + items + u'}';
}

// Gives the bytes a signature must cover for this text. The text has to parse as a catalogue, so a
// case with a malformed payload can't use it for its signature.
QByteArray canonicalOf(const QString& text)
{
    return CatalogCodec::canonicalJson(KorvelCatalogPayload::fromJson(decodeKorvelJson(text)));
}

/** The envelope of the base catalogue, signed as it is, with @p from replaced by @p to afterwards. */
QString tampered(const SupplierCatalogSigner& signer, const QString& from, const QString& to)
{
    const QString text = payloadText(signer);
    // The text and the signed bytes are passed separately: the envelope carries the changed text
    // while the signature covers the original. With 2350 replaced by 2351, the reader rebuilds
    // canonical bytes holding 2351 and the signature no longer matches.
    return signer.envelope(QString(text).replace(from, to), canonicalOf(text));
}

// Wraps any body under the right tag without signing it, for cases where the JSON around the
// payload is itself unusual or wrong.
QString withBody(const QString& body)
{
    return KorvelEnvelope::wrap(body.toUtf8(), CatalogCodec::tag());
}

QString nested(int depth)
{
    // A depth of 3 gives [[[]]].
    return QString(depth, u'[') + QString(depth, u']');
}

struct AcceptanceCase
{
    const char* name;
    // A function and not a finished text, because the envelope depends on the key of the signer
    // that the test body creates.
    std::function<QString(const SupplierCatalogSigner&)> envelope;
    bool accepted;
    /** The one message of a refusal: trust, unless the catalogue is refused for its size alone. */
    QString refusal = untrusted;
};

class CatalogueAcceptance : public ::testing::TestWithParam<AcceptanceCase>
{
};

TEST_P(CatalogueAcceptance, VerifiesTheSignedContentAndRefusesEverythingElseWithOneMessage)
{
    const SupplierCatalogSigner signer;
    const QString envelope = GetParam().envelope(signer);
    // In an accepted case no exception is caught, so a refusal fails the test by itself. In the
    // other branch only CatalogFormatError counts as a refusal, and any other exception type is a
    // failure.
    if (GetParam().accepted) {
        const KorvelCatalogPayload payload = CatalogCodec::decode(envelope);
        EXPECT_EQ(payload.supplierInstallationId, u"inst-norte");
        EXPECT_EQ(payload.supplierInstallationPublicKey, signer.publicKeyBase64());
        return;
    }
    try {
        CatalogCodec::decode(envelope);
        FAIL() << "accepted";
    } catch (const CatalogFormatError& error) {
        EXPECT_EQ(error.message(), GetParam().refusal);
    }
}

/** A signed catalogue of @p count items, each with every member an item may carry. */
QString catalogueOf(const SupplierCatalogSigner& signer, int count)
{
    QList<KorvelCatalogItem> items;
    for (int i = 0; i < count; ++i) {
        // The barcode pads the index to ten digits after 750, so item 7 gets 7500000000007,
        // thirteen characters long. Ids, names and prices also differ from item to item.
        KorvelCatalogItem item = catalogItem(u"d-%1"_s.arg(i), u"750%1"_s.arg(i, 10, 10, QLatin1Char('0')),
                                             u"Producto de abarrotes número %1"_s.arg(i), 2350 + i);
        item.brand = u"Verde Valle"_s;
        item.category = u"Abarrotes"_s;
        items.append(item);
    }
    return signer.envelope(signer.payload(items));
}

// The unaltered envelope, used as a case of its own and as the starting text for those that damage
// the header or the body.
const auto signedAsIs = [](const SupplierCatalogSigner& s) { return s.envelopeOfText(payloadText(s)); };

// Cases without a fourth value expect the untrusted message. Among the price rows, 2350.0 and
// 2.35e3 equal the signed 2350 in value, so reading them as numbers would restore the signed bytes
// and pass; their refusal shows that a price must be written as a plain integer. The tampered rows
// alter one signed field each.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, CatalogueAcceptance,
    ::testing::Values(
        AcceptanceCase {"valid", signedAsIs, true},
        AcceptanceCase {
            "crlfHeader",
            [](const SupplierCatalogSigner& s) { return signedAsIs(s).replace(u"KVX1\n"_s, u"KVX1\r\n"_s); }, true},
        AcceptanceCase {"blanksAroundHeaderAndBody",
                        [](const SupplierCatalogSigner& s) -> QString {
                            // Puts blanks before the tag and after it, an empty line before the
                            // body and line feeds at the end, all of which must be ignored.
                            return u"  "_s + signedAsIs(s).replace(u"KVX1\n"_s, u"KVX1 \n \n"_s) + u"\n\n"_s;
                        },
                        true},
        AcceptanceCase {"emptyItems",
                        [](const SupplierCatalogSigner& s) {
                            return s.envelopeOfText(payloadText(s, u"2025-03-04T10:00:00.000Z"_s, u"[]"_s));
                        },
                        true},
        AcceptanceCase {"extraMembersEverywhere",
                        [](const SupplierCatalogSigner& s) {
                            const QString text = payloadText(s);
                            QString extended
                                = QString(text)
                                      .replace(u"\"unit\":\"pieza\""_s, u"\"unit\":\"pieza\",\"color\":\"rojo\""_s)
                                      .replace(u"\"items\":"_s, u"\"version\":3,\"items\":"_s);
                            // The signature is made over the text without the added members. It
                            // still holds because the canonical form leaves unknown members out,
                            // so a newer sender can add fields that this reader ignores.
                            const QString body = u"{\"note\":\"hola\",\"payload\":"_s + extended
                                + u",\"signature\":\""_s + crypto::base64Encode(s.sign(canonicalOf(text))) + u"\"}"_s;
                            return withBody(body);
                        },
                        true},
        AcceptanceCase {
            "zuluSignedNormalised",
            [](const SupplierCatalogSigner& s) { return s.envelopeOfText(payloadText(s, u"2025-03-04T10:00:00Z"_s)); },
            true},
        AcceptanceCase {"zuluSignedAsWritten",
                        [](const SupplierCatalogSigner& s) {
                            const QString text = payloadText(s, u"2025-03-04T10:00:00Z"_s);
                            // The reader always rebuilds the time with milliseconds, so bytes
                            // signed with the short form 10:00:00Z can't match. The row above
                            // accepts the same text when the normalised form was signed.
                            return s.envelope(text, canonicalOf(text).replace(".000Z", "Z"));
                        },
                        false},
        AcceptanceCase {"tamperedPrice",
                        [](const SupplierCatalogSigner& s) { return tampered(s, u"2350"_s, u"2351"_s); }, false},
        AcceptanceCase {"tamperedName",
                        [](const SupplierCatalogSigner& s) { return tampered(s, u"Arroz 1 kg"_s, u"Arroz 2 kg"_s); },
                        false},
        AcceptanceCase {"tamperedBarcode",
                        [](const SupplierCatalogSigner& s) { return tampered(s, u"\"7501\""_s, u"\"7502\""_s); },
                        false},
        AcceptanceCase {"tamperedProductId",
                        [](const SupplierCatalogSigner& s) { return tampered(s, u"\"d-1\""_s, u"\"d-2\""_s); }, false},
        AcceptanceCase {
            "tamperedIssueTime",
            [](const SupplierCatalogSigner& s) { return tampered(s, u"10:00:00.000Z"_s, u"10:00:01.000Z"_s); }, false},
        AcceptanceCase {"signedByAnotherKey",
                        [](const SupplierCatalogSigner& s) {
                            // A second signer has its own key, while the payload still names the
                            // first signer's public key, so the signature fails against the key it
                            // claims.
                            return SupplierCatalogSigner().envelope(payloadText(s), canonicalOf(payloadText(s)));
                        },
                        false},
        AcceptanceCase {"priceWithFraction",
                        [](const SupplierCatalogSigner& s) { return tampered(s, u"2350"_s, u"12.5"_s); }, false},
        AcceptanceCase {"priceWithPoint",
                        [](const SupplierCatalogSigner& s) { return tampered(s, u"2350"_s, u"2350.0"_s); }, false},
        AcceptanceCase {"priceAsText",
                        [](const SupplierCatalogSigner& s) { return tampered(s, u"2350"_s, u"\"2350\""_s); }, false},
        AcceptanceCase {"priceWithExponent",
                        [](const SupplierCatalogSigner& s) { return tampered(s, u"2350"_s, u"2.35e3"_s); }, false},
        AcceptanceCase {
            "priceTooLarge",
            [](const SupplierCatalogSigner& s) { return tampered(s, u"2350"_s, u"99999999999999999999"_s); }, false},
        // Signed, its supplier wrote it: the refusal names the line to correct.
        AcceptanceCase {"negativePriceSigned",
                        [](const SupplierCatalogSigner& s) {
                            // The detailed message is given only once the signature holds. The
                            // next row puts a negative price in after signing and gets the
                            // untrusted message, so the signature has to be judged before the
                            // price.
                            return s.envelope(s.payload({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2350),
                                                         catalogItem(u"d-2"_s, u"7502"_s, u"Frijol"_s, -3900)}));
                        },
                        false, u"El precio de «Frijol» (código d-2) es negativo. Pide a tu proveedor un catálogo corregido."_s},
        AcceptanceCase {"negativePriceAfterSigning",
                        [](const SupplierCatalogSigner& s) { return tampered(s, u"2350"_s, u"-2350"_s); }, false},
        AcceptanceCase {"zeroPriceSigned",
                        [](const SupplierCatalogSigner& s) {
                            // Zero is the lowest price allowed; only values below it are refused.
                            return s.envelope(s.payload({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 0)}));
                        },
                        true},
        AcceptanceCase {"brandNotText",
                        [](const SupplierCatalogSigner& s) { return tampered(s, u"\"Verde Valle\""_s, u"7"_s); },
                        false},
        AcceptanceCase {"missingUnit",
                        [](const SupplierCatalogSigner& s) { return tampered(s, u",\"unit\":\"pieza\""_s, QString()); },
                        false},
        AcceptanceCase {"itemNotObject",
                        [](const SupplierCatalogSigner& s) {
                            // An item that is a bare number can't be turned into canonical bytes,
                            // so the signature is made over nothing. The refusal has to come
                            // without an exception of another type.
                            return s.envelope(payloadText(s, u"2025-03-04T10:00:00.000Z"_s, u"[1]"_s), QByteArray());
                        },
                        false},
        AcceptanceCase {
            "issueTimeNotADate",
            [](const SupplierCatalogSigner& s) { return tampered(s, u"2025-03-04T10:00:00.000Z"_s, u"ayer"_s); },
            false},
        AcceptanceCase {"nestingDeeperThan64",
                        [](const SupplierCatalogSigner& s) {
                            // The extra member x would normally be ignored and the signature would
                            // still match, so depth alone causes this refusal.
                            return tampered(s, u"\"unit\":\"pieza\""_s, u"\"unit\":\"pieza\",\"x\":"_s + nested(70));
                        },
                        false},
        AcceptanceCase {"wrongTag",
                        [](const SupplierCatalogSigner& s) { return signedAsIs(s).replace(u"KVX1"_s, u"KVX2"_s); },
                        false},
        AcceptanceCase {"noLineFeed",
                        [](const SupplierCatalogSigner& s) { return signedAsIs(s).replace(u"\n"_s, u" "_s); }, false},
        AcceptanceCase {"bodyNotBase64",
                        [](const SupplierCatalogSigner& s) { return signedAsIs(s).replace(u"KVX1\n"_s, u"KVX1\n*"_s); },
                        false},
        AcceptanceCase {"bodyNotAnObject", [](const SupplierCatalogSigner&) { return withBody(u"[]"_s); }, false},
        AcceptanceCase {"signatureNotBase64",
                        [](const SupplierCatalogSigner& s) {
                            return withBody(u"{\"payload\":"_s + payloadText(s) + u",\"signature\":\"%%\"}"_s);
                        },
                        false},
        AcceptanceCase {"emptyText", [](const SupplierCatalogSigner&) { return QString(); }, false},
        // A large supplier's whole list is a file of several MB: far more than a network request holds.
        AcceptanceCase {"thirtyThousandItems", [](const SupplierCatalogSigner& s) { return catalogueOf(s, 30'000); },
                        true},
        AcceptanceCase {"moreValuesThanAFileMayHold",
                        [](const SupplierCatalogSigner& s) {
                            // One zero more than the limit, followed by removal of the last comma:
                            // a limit of 3 would give 0,0,0,0. As x is an unknown member the
                            // signature stays valid, so the size message is the only reason left
                            // to refuse.
                            QString zeros = u"0,"_s.repeated(KorvelJsonLimits::file().elements + 1);
                            zeros.chop(1);
                            return tampered(s, u"\"unit\":\"pieza\""_s, u"\"unit\":\"pieza\",\"x\":["_s + zeros + u']');
                        },
                        false, CatalogFormatError::tooLargeMessage()}),
    CaseName());

struct UnwrapCase
{
    const char* name;
    QString text;
    QByteArray body;
    // Empty when the text is good. A row fills in either the body or the error.
    QString error;
};

class EnvelopeUnwrap : public ::testing::TestWithParam<UnwrapCase>
{
};

TEST_P(EnvelopeUnwrap, GivesTheBodyOrSaysWhatIsWrong)
{
    const UnwrapCase& c = GetParam();
    try {
        EXPECT_EQ(KorvelEnvelope::unwrap(c.text, u"KVX1"), c.body);
        // Catches a row that expected an error but got a body. In the opposite case the thrown
        // message is compared with an empty text and fails below.
        EXPECT_TRUE(c.error.isEmpty());
    } catch (const CatalogFormatError& error) {
        EXPECT_EQ(error.message(), c.error);
    }
}

// Line ends around the body are tolerated, but the base64 itself is read strictly: a break inside
// it or missing padding counts as damage. A wrong tag is reported with both the expected and the
// found name.
INSTANTIATE_TEST_SUITE_P(
    Texts, EnvelopeUnwrap,
    ::testing::Values(
        UnwrapCase {"lineFeed", u"KVX1\naG9sYQ=="_s, "hola", {}},
        UnwrapCase {"carriageReturnLineFeed", u"KVX1\r\naG9sYQ==\r\n"_s, "hola", {}},
        UnwrapCase {"noLineFeed", u"KVX1 aG9sYQ=="_s, {}, u"Archivo dañado: sin encabezado."_s},
        UnwrapCase {"otherTag", u"KVRB\naG9sYQ=="_s, {}, u"Se esperaba un archivo \"KVX1\" pero este es \"KVRB\"."_s},
        UnwrapCase {"unpaddedBase64", u"KVX1\naG9sYQ"_s, {}, u"Archivo dañado: payload no es base64 válido."_s},
        UnwrapCase {"innerLineBreak", u"KVX1\naG9s\nYQ=="_s, {}, u"Archivo dañado: payload no es base64 válido."_s}),
    CaseName());

TEST(CatalogCanonicalForm, BrandNullAndAbsentSignTheSameBytes)
{
    const SupplierCatalogSigner signer;
    const QString withNull = payloadText(
        signer, u"2025-03-04T10:00:00Z"_s,
        u"[{\"distributionProductId\":\"d\",\"upc\":\"1\",\"name\":\"n\",\"brand\":null,\"category\":null,"
        "\"priceCents\":5,\"unit\":\"kg\"}]"_s);
    // Lists the item's members in reverse order and drops brand and category, where the text above
    // sets them to null.
    const QString without = payloadText(
        signer, u"2025-03-04T10:00:00Z"_s,
        u"[{\"unit\":\"kg\",\"priceCents\":5,\"name\":\"n\",\"upc\":\"1\",\"distributionProductId\":\"d\"}]"_s);
    EXPECT_EQ(canonicalOf(withNull), canonicalOf(without));
    // Outer members come in alphabetical order, but item members keep a fixed order of their own,
    // with upc before name. Absent values leave no member behind, and the time gains its
    // milliseconds. A change to any of this would invalidate signatures already made.
    EXPECT_EQ(canonicalOf(without),
              QByteArray("{\"issuedAt\":\"2025-03-04T10:00:00.000Z\",\"items\":[{\"distributionProductId\":\"d\","
                         "\"upc\":\"1\",\"name\":\"n\",\"priceCents\":5,\"unit\":\"kg\"}],\"supplierBusinessName\":"
                         "\"Distribuidora Norte\",\"supplierInstallationId\":\"inst-norte\","
                         "\"supplierInstallationPublicKey\":\"")
                  + signer.publicKeyBase64().toUtf8() + "\"}");
}

TEST(CatalogCanonicalForm, EscapesOnlyQuoteBackslashAndControlCharacters)
{
    // Mixes the characters where JSON writers tend to differ. Tab, line feed, carriage return,
    // backspace and form feed get short escapes, and other control characters get four lower-case
    // hex digits. The slash, the 0x7f character, accented letters and the emoji stay as plain
    // UTF-8.
    KorvelCatalogItem item = catalogItem(u"d"_s, u"1"_s, u"a\"b\\c\u0001d\u001fe/f\u007fgñh😀i\tj\nk\rl\bm\fn"_s, 1);
    item.brand = u"Marca"_s;
    item.category = u"Granos"_s;
    const QByteArray canonical = CatalogCodec::canonicalJson(SupplierCatalogSigner().payload({item}));
    EXPECT_TRUE(canonical.contains(
        QString(u"\"name\":\"a\\\"b\\\\c\\u0001d\\u001fe/f\u007fgñh😀i\\tj\\nk\\rl\\bm\\fn\",\"brand\":\"Marca\","
                "\"category\":\"Granos\",\"priceCents\":1"_s)
            .toUtf8()))
        << canonical.constData();
}

struct IssueTimeCase
{
    const char* name;
    QString text;
    QString canonical; // empty: refused
};

class IssueTimeReading : public ::testing::TestWithParam<IssueTimeCase>
{
};

TEST_P(IssueTimeReading, TurnsEveryFormIntoUtcToTheMicrosecond)
{
    const std::optional<CatalogIssueTime> time = CatalogIssueTime::parse(GetParam().text);
    // A refused text becomes an empty string, so one comparison serves both kinds of row.
    EXPECT_EQ(time ? time->toIsoText() : QString(), GetParam().canonical);
}

// Offsets are subtracted: 20:30 at -0530 is 26:00 UTC, or 02:00 the next day. Digits past the
// sixth are cut, not rounded, so .1234569 ends as .123456. The output has three decimals when the
// microseconds are whole milliseconds and six otherwise, as .120000 and .000001 show. Impossible
// dates, hour 24 and trailing text are refused.
INSTANTIATE_TEST_SUITE_P(
    Forms, IssueTimeReading,
    ::testing::Values(
        IssueTimeCase {"zulu", u"2025-03-04T10:00:00Z"_s, u"2025-03-04T10:00:00.000Z"_s},
        IssueTimeCase {"offsetTurnedToUtc", u"2025-03-04T12:00:00+02:00"_s, u"2025-03-04T10:00:00.000Z"_s},
        IssueTimeCase {"negativeOffsetCrossesMidnight", u"2025-03-04T20:30:00-0530"_s, u"2025-03-05T02:00:00.000Z"_s},
        IssueTimeCase {"noOffsetIsUtc", u"2025-03-04T10:00:00"_s, u"2025-03-04T10:00:00.000Z"_s},
        IssueTimeCase {"microseconds", u"2025-03-04T10:00:00.123456Z"_s, u"2025-03-04T10:00:00.123456Z"_s},
        IssueTimeCase {"onlyMilliseconds", u"2025-03-04T10:00:00.120000Z"_s, u"2025-03-04T10:00:00.120Z"_s},
        IssueTimeCase {"oneMicrosecond", u"2025-03-04T10:00:00.000001Z"_s, u"2025-03-04T10:00:00.000001Z"_s},
        IssueTimeCase {"fractionBeyondMicroseconds", u"2025-03-04T10:00:00.1234569Z"_s,
                       u"2025-03-04T10:00:00.123456Z"_s},
        IssueTimeCase {"dateOnly", u"2024-02-29"_s, u"2024-02-29T00:00:00.000Z"_s},
        IssueTimeCase {"beforeTheEpoch", u"1969-12-31T23:59:59.999999Z"_s, u"1969-12-31T23:59:59.999999Z"_s},
        IssueTimeCase {"noLeapDay", u"2025-02-29T10:00:00Z"_s, {}},
        IssueTimeCase {"hour24", u"2025-03-04T24:00:00Z"_s, {}}, IssueTimeCase {"words", u"4 de marzo"_s, {}},
        IssueTimeCase {"trailingText", u"2025-03-04T10:00:00Zx"_s, {}}),
    CaseName());

TEST(CatalogFingerprint, IsTheFirstEightBytesOfTheKeyDigestInGroupsOfFour)
{
    // Only the key is set, since the fingerprint depends on no other field. The hex digits are
    // expected in upper case.
    KorvelCatalogPayload payload;
    payload.supplierInstallationPublicKey = crypto::base64Encode(QByteArray(32, '\0'));
    // SHA-256 of 32 zero bytes begins 66687aadf862bd77.
    EXPECT_EQ(payload.keyFingerprint(), u"6668-7AAD-F862-BD77");
}

} // namespace
