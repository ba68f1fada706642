#include "modules/quotes/presentation/quote_layaway_entry.h"

#include "shared/widgets/snack_bar.h"

namespace korvel {

// Stand-in until the layaway dialog is merged.
void openQuoteLayawayEntry(QWidget* context, AppServices&, const Quote&)
{
    SnackBar::showError(context, QStringLiteral("Los apartados aún no están disponibles."));
}

} // namespace korvel
