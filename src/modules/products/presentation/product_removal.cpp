/*
 * Carries out the removal and restoring of products as database jobs. Each path runs one job that
 * checks the user's right before it writes, and the answer comes back with the context widget as
 * receiver, where failures appear in a snack bar. Deleting from the list falls back to archiving
 * when the product has history; deleting an archived product has no such fallback and reports the
 * refusal instead. Nothing here updates the screens, and a plain success shows no message.
 */
#include "modules/products/presentation/product_removal.h"

#include "core/catalog/product_display.h"
#include "modules/products/application/acting_permission.h"
#include "modules/products/presentation/confirm_dialog.h"
#include "repositories/product_exceptions.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/snack_bar.h"

#include <QWidget>

namespace korvel {

namespace {

QString quotedName(const Product& product)
{
    return QLatin1Char('"') + ProductDisplayName::displayName(product) + QLatin1Char('"');
}

void showFailure(QWidget* context, const KorvelError& error)
{
    SnackBar::showError(context, QStringLiteral("Error: ") + error.message());
}

/** Deletes for good; answers false when the product has history and nothing was deleted. */
bool deleteIfNoHistory(Repositories& r, const Product& product, const QString& reason)
{
    // History is an expected outcome, so this one exception becomes a false answer and the caller
    // can go on within the same job. Other exceptions pass through and leave the job without
    // reaching the caller's next step.
    try {
        r.products().deleteProduct(product, reason);
        return true;
    } catch (const ProductHasHistoryException&) {
        return false;
    }
}

} // namespace

void ProductRemoval::removeFromList(QWidget* context, AppServices& services, const Product& product)
{
    // The role read here picks the question and the kind of removal; it grants nothing. The job
    // asks for the right again, since the role may have changed while the question was open.
    if (services.currentUser().currentUserRole() == QStringLiteral("owner")) {
        if (!confirmDialog(context, QStringLiteral("¿Borrar definitivamente?"),
                           QStringLiteral("Se borrará ") + quotedName(product)
                               + QStringLiteral(" para siempre — no queda en archivados, no se puede deshacer. Si "
                                                "tiene ventas o tickets registrados, no se podrá borrar (usa "
                                                "Archivar en su lugar)."),
                           QStringLiteral("Cancelar"), QStringLiteral("Borrar definitivamente")))
            return;
        // The product is captured by value because the job may run after the caller's reference
        // has gone.
        services.db()
            .run([product](Repositories& r) {
                ActingPermission::requireOwner(r);
                // The job answers whether the product was archived, so a real deletion gives
                // false. For a product with one ticket, deleteProduct() throws, the helper returns
                // false, archive() runs and the answer is true, which brings up the notice below.
                // Trying the deletion first leaves the history check to the repository.
                if (deleteIfNoHistory(r, product, QStringLiteral("Borrado definitivo desde Productos (dueño)")))
                    return false;
                r.products().archive(product, QStringLiteral("Archivado por dueño: conserva historial"));
                return true;
            })
            .then(context,
                  [context](bool archived) {
                      if (archived)
                          SnackBar::show(context,
                                         QStringLiteral("El producto tiene historial y se movió a "
                                                        "Archivados; no se perdió ningún movimiento."));
                  })
            .orElse(context, [context](const KorvelError& error) { showFailure(context, error); });
        // The owner's path ends here; going on would ask a second question and archive the product
        // as well.
        return;
    }
    if (!confirmDialog(context, QStringLiteral("Eliminar producto"),
                       QStringLiteral("Se ocultará ") + quotedName(product)
                           + QStringLiteral(" de ventas y búsquedas. El dueño puede restaurarlo o borrarlo "
                                            "definitivamente después."),
                       QStringLiteral("Cancelar"), QStringLiteral("Eliminar")))
        return;
    // Users who are not owners archive without trying to delete, so history makes no difference on
    // this path.
    services.db()
        .run([product](Repositories& r) {
            ActingPermission::require(r, QStringLiteral("delete_products"));
            r.products().archive(product, QStringLiteral("Eliminado desde Productos"));
            return true;
        })
        .then(context, [](bool) {})
        .orElse(context, [context](const KorvelError& error) { showFailure(context, error); });
}

void ProductRemoval::deleteArchived(QWidget* context, AppServices& services, const Product& product)
{
    if (!confirmDialog(context, QStringLiteral("¿Borrar definitivamente?"),
                       QStringLiteral("Se borrará ") + quotedName(product)
                           + QStringLiteral(" para siempre. Esta acción no se puede deshacer."),
                       QStringLiteral("Cancelar"), QStringLiteral("Borrar")))
        return;
    services.db()
        .run([product](Repositories& r) {
            ActingPermission::requireOwner(r);
            // Here true means deleted, the opposite sense to the job in removeFromList(). The
            // product is already archived, so with history it stays as it is and the user gets the
            // message below.
            return deleteIfNoHistory(r, product, QStringLiteral("Borrado definitivo desde archivados (dueño)"));
        })
        .then(context,
              [context](bool deleted) {
                  if (!deleted)
                      SnackBar::showError(context,
                                          QStringLiteral("Este producto ya tiene historial (ventas, tickets, "
                                                         "etc.) — no se puede eliminar. Archívalo en su lugar."));
              })
        .orElse(context, [context](const KorvelError& error) { showFailure(context, error); });
}

void ProductRemoval::restore(QWidget* context, AppServices& services, const Product& product)
{
    services.db()
        .run([product](Repositories& r) {
            // This is the sole role check on the way to unarchive(): nothing before the job looks
            // at the user.
            ActingPermission::requireOwner(r);
            r.products().unarchive(product);
            return true;
        })
        .then(context, [](bool) {})
        .orElse(context, [context](const KorvelError& error) { showFailure(context, error); });
}

} // namespace korvel
