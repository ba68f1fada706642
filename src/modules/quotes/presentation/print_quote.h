#pragma once

#include "database/tables/quotes_table.h"

class QWidget;

namespace korvel {

class AppServices;

/**
 * Prints a stored quote on the receipt printer as job "Korvel POS " + folio, whatever the printing switch
 * says, then shows "Cotización <folio> enviada a imprimir." in @p context, or "No se pudo imprimir: " and the
 * failure (the failure alone when the printer may have received the quote). Nothing is shown once
 * @p context is gone. The quote itself is not changed.
 */
void printQuote(QWidget* context, AppServices& services, const Quote& quote);

} // namespace korvel
