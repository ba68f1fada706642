#pragma once

#include "core/security/korvel_catalog_payload.h"

#include <QByteArray>
#include <QStringView>

namespace korvel {

/** Turns a supplier's signed "KVX1" envelope into a verified catalogue; the only way to get one. */
class CatalogCodec
{
public:
    /** The tag line of supplier catalogues. */
    static QString tag() { return QStringLiteral("KVX1"); }

    /**
     * The catalogue of @p envelope when it is well formed and its Ed25519 signature verifies over the
     * canonical form under the key it carries. A text holding more than a file may (KorvelJsonLimits::file())
     * throws CatalogFormatError::tooLarge(); a signed catalogue with a price below zero throws
     * CatalogFormatError naming that item; every other refusal throws CatalogFormatError with the one
     * message "Este catálogo no es confiable, contacta a tu proveedor."; nothing is stored.
     */
    static KorvelCatalogPayload decode(QStringView envelope);

    /**
     * The bytes the signature covers: the payload rebuilt from its parsed values, top-level members by
     * key, no white space, texts escaping only the quotation mark, the backslash and characters below
     * U+0020, UTF-8 encoded.
     */
    static QByteArray canonicalJson(const KorvelCatalogPayload& payload);

private:
    /** The catalogue when the envelope is well formed and signed, whatever its prices. */
    static KorvelCatalogPayload verified(QStringView envelope);
};

} // namespace korvel
