#pragma once

#include "korvel_lan_bridge/korvel_lan_records.h"

#include <functional>

namespace korvel {

/**
 * Runs one action of a companion app and turns its failure into a reply: a KorvelLanException, a
 * StateError or an EntryBoundError (an amount, a quantity or a price past its bound) answers its own message; anything else, the payload reader's refusal of a value of the
 * wrong kind included, writes the debug line "Error LAN interno: " and the error, and answers the
 * generic "No se pudo procesar la solicitud." (so nothing internal reaches the phone).
 */
KorvelLanResponse guardLanAction(const std::function<KorvelLanResponse()>& action);

} // namespace korvel
