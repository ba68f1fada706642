#pragma once

#include "database/tables/products_table.h"

class QWidget;

namespace korvel {

class AppServices;

/**
 * Removing a product from the product screens, each after its confirmation. The owner deletes for
 * good (a product with history is archived instead); other users with "delete_products" archive. The
 * rights are checked again on the worker when the change is written.
 */
class ProductRemoval
{
public:
    /** The delete button of a product row. */
    static void removeFromList(QWidget* context, AppServices& services, const Product& product);
    /** "Borrar definitivamente" of an archived product (owner only). */
    static void deleteArchived(QWidget* context, AppServices& services, const Product& product);
    /** "Restaurar" of an archived product (owner only), without confirmation. */
    static void restore(QWidget* context, AppServices& services, const Product& product);
};

} // namespace korvel
