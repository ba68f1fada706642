#pragma once

#include "korvel_errors/korvel_error.h"

namespace korvel {

/**
 * A code that is already active on another product that is not archived. Screens catch it by type and
 * show their own text; the message is only what the default error sink shows.
 */
class ProductCodeConflict : public KorvelError
{
public:
    ProductCodeConflict()
        : KorvelError(QStringLiteral("El código ya pertenece a otro producto."))
    { }
};

/** A delete refused because sales, tickets, quotes or other history name the product. */
class ProductHasHistoryException : public KorvelError
{
public:
    ProductHasHistoryException()
        : KorvelError(QStringLiteral("Este producto ya tiene historial (ventas, tickets, etc.) — no se puede eliminar. "
                                     "Archívalo en su lugar."))
    { }
};

} // namespace korvel
