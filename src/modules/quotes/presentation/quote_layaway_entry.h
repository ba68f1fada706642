#pragma once

#include "database/tables/quotes_table.h"

class QWidget;

namespace korvel {

class AppServices;

/** "Convertir en apartado": turns an open quote with a client into a layaway with its deposit. */
void openQuoteLayawayEntry(QWidget* context, AppServices& services, const Quote& quote);

} // namespace korvel
