/*
 * Takes a supplier's envelope apart in stages and returns its payload only after the signature
 * holds. The text is unwrapped to bytes, read as UTF-8 and JSON and turned into a payload, which
 * the write functions then turn back into text. The signature is checked over that rebuilt text
 * and not over the bytes received, so a change to what those functions write, even one space,
 * makes existing signatures fail. Prices are judged last, on a catalogue already verified.
 */
#include "core/security/catalog_codec.h"

#include "core/security/catalog_format_error.h"
#include "core/security/korvel_envelope.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/korvel_signing.h"

#include <algorithm>

namespace korvel {

namespace {

void writeText(QString& out, const QString& text)
{
    out += u'"';
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        switch (unit) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\b':
            out += QStringLiteral("\\b");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\f':
            out += QStringLiteral("\\f");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            if (unit < 0x20)
                out += QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
            else
                out += character;
        }
    }
    out += u'"';
}

// Declared ahead because members and values write each other recursively.
void writeValue(QString& out, const KorvelJsonValue& value);

// Keeps the order of the list it is given, which lets canonicalJson() sort the top level while
// nested objects go through the same code unsorted.
void writeMembers(QString& out, const std::vector<const KorvelJsonObject::Member*>& members)
{
    out += u'{';
    for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += u',';
        writeText(out, members[i]->first);
        out += u':';
        writeValue(out, members[i]->second);
    }
    out += u'}';
}

// Points into the object instead of copying its members, so the list is good only while the object
// lives unchanged.
std::vector<const KorvelJsonObject::Member*> membersOf(const KorvelJsonObject& object)
{
    std::vector<const KorvelJsonObject::Member*> members;
    for (const KorvelJsonObject::Member& member : object)
        members.push_back(&member);
    return members;
}

void writeValue(QString& out, const KorvelJsonValue& value)
{
    switch (value.type()) {
    case KorvelJsonValue::Type::Null:
        out += QStringLiteral("null");
        break;
    case KorvelJsonValue::Type::Bool:
        out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case KorvelJsonValue::Type::Number:
        // The number's own text goes out, with no conversion to double here that could alter its
        // digits.
        out += value.text();
        break;
    case KorvelJsonValue::Type::String:
        writeText(out, value.text());
        break;
    case KorvelJsonValue::Type::Array: {
        out += u'[';
        bool first = true;
        for (const KorvelJsonValue& element : value.toArray()) {
            if (!first)
                out += u',';
            first = false;
            writeValue(out, element);
        }
        out += u']';
        break;
    }
    case KorvelJsonValue::Type::Object:
        // Nested members are not sorted: an item is written in the order its toJson() inserts
        // them, with "priceCents" before "unit".
        writeMembers(out, membersOf(value.toObject()));
        break;
    }
}

} // namespace

QByteArray CatalogCodec::canonicalJson(const KorvelCatalogPayload& payload)
{
    // Held in a variable because the sorted pointers refer into it until the text is written.
    const KorvelJsonObject json = payload.toJson();
    // The sorted order is issuedAt, items, supplierBusinessName, supplierInstallationId,
    // supplierInstallationPublicKey.
    std::vector<const KorvelJsonObject::Member*> members = membersOf(json);
    // QString's operator< compares UTF-16 code units, the order the signer uses.
    std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    QString out;
    writeMembers(out, members);
    return out.toUtf8();
}

KorvelCatalogPayload CatalogCodec::decode(QStringView envelope)
{
    KorvelCatalogPayload payload = verified(envelope);
    // Signed, so its supplier wrote it: a price it cannot mean is named for the supplier to correct. A price
    // becomes a product's cost and first sale price, and below zero it is no price.
    for (const KorvelCatalogItem& item : std::as_const(payload.items)) {
        // A price of zero passes, and the first item below zero is the one named.
        if (item.priceCents < 0)
            throw CatalogFormatError(item.negativePriceMessage());
    }
    return payload;
}

KorvelCatalogPayload CatalogCodec::verified(QStringView envelope)
{
    // Everything stays inside the try because unwrapping, parsing and fromJson() throw messages of
    // their own, which must not reach the caller. The size error has its handler ahead of the
    // general one to keep its separate message.
    try {
        const QByteArray body = KorvelEnvelope::unwrap(envelope, tag());
        const QString text = QString::fromUtf8(body);
        // A body that is not UTF-8 would decode with replacement characters: refuse it instead.
        if (text.toUtf8() != body)
            throw CatalogFormatError::untrusted();
        const KorvelJsonObject outer = decodeKorvelJson(text, KorvelJsonLimits::file());
        const KorvelJsonValue payloadJson = outer.value(u"payload");
        const KorvelJsonValue signatureJson = outer.value(u"signature");
        if (!payloadJson.isObject() || !signatureJson.isString())
            throw CatalogFormatError::untrusted();
        KorvelCatalogPayload payload = KorvelCatalogPayload::fromJson(payloadJson.toObject());
        const std::optional<QByteArray> publicKey = crypto::base64Decode(payload.supplierInstallationPublicKey);
        const std::optional<QByteArray> signature = crypto::base64Decode(signatureJson.text());
        // The key comes from the catalogue itself, so a match shows that the holder of that key
        // signed these values, not who the holder is; the owner settles that by comparing
        // keyFingerprint().
        if (!publicKey || !signature || !crypto::KorvelSigning::verify(canonicalJson(payload), *publicKey, *signature))
            throw CatalogFormatError::untrusted();
        return payload;
    } catch (const KorvelJsonSizeError&) {
        // Its size says nothing about who made it, and tells a forger nothing either.
        throw CatalogFormatError::tooLarge();
    } catch (const KorvelError&) {
        // Envelope and parser messages would tell a forger what to fix: every other refusal reads the same.
        throw CatalogFormatError::untrusted();
    }
}

} // namespace korvel
