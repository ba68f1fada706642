#pragma once

#include "korvel_errors/korvel_error.h"

namespace korvel {

/** A supplier catalogue, or its envelope, that cannot be read or must not be trusted. */
class CatalogFormatError : public KorvelError
{
public:
    using KorvelError::KorvelError;

    /** The one message of every catalogue refused as untrustworthy: what the owner can act on. */
    static QString untrustedMessage()
    {
        return QStringLiteral("Este catálogo no es confiable, contacta a tu proveedor.");
    }
    static CatalogFormatError untrusted() { return CatalogFormatError(untrustedMessage()); }

    /** A catalogue refused for its size alone, before anything tells whether it can be trusted. */
    static QString tooLargeMessage()
    {
        return QStringLiteral("Este catálogo es demasiado grande para abrirlo en esta computadora.");
    }
    static CatalogFormatError tooLarge() { return CatalogFormatError(tooLargeMessage()); }
};

} // namespace korvel
