#pragma once

#include "korvel_lan_bridge/korvel_json.h"
#include "korvel_lan_bridge/lan_payload_reader.h"
#include "korvel_register_shared/pricing_rules.h"
#include "lan/register_session_table.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace korvel {

class Repositories;

/** The pricing settings a remote sale needs, copied from the preferences on the UI thread. */
struct RegisterPricing
{
    /** Pesos per US dollar, when set. */
    std::optional<double> exchangeRate;
    AutoRoundingConfig rounding;
};

/** What one remote-register action works with on the database worker. */
struct RegisterActionContext
{
    Repositories& repositories;
    const RegisterSession& session;
    const LanPayloadReader& payload;
    RegisterPricing pricing;
};

/** Refusals shared by the remote-register actions. */
namespace RegisterMessages {
inline QString noPermission()
{
    return QStringLiteral("No tienes permiso para esta función.");
}
inline QString noOpenShift()
{
    return QStringLiteral("Esta caja no tiene turno abierto.");
}
} // namespace RegisterMessages

/**
 * Re-reads the session's user and throws KorvelLanException "No tienes permiso para esta función." when
 * it is gone, inactive or not allowed @p key.
 */
void requireRegisterPermission(const RegisterActionContext& context, const QString& key);

/**
 * Selling to a client follows the local rules: the user must be allowed "clients" and the clients module
 * must be on ("No tienes permiso para esta función."); a given client must exist and not be archived
 * ("Selecciona un cliente activo").
 */
void requireClientSale(const RegisterActionContext& context, const std::optional<QString>& clientId);

/** A local date-time as ISO-8601 text without zone, with milliseconds. */
QString registerDateTimeText(const QDateTime& at);
/** A nullable date-time: its text, or null. */
KorvelJsonValue registerDateTimeJson(const std::optional<QDateTime>& at);
/** A real number as a JSON number (null when not finite). */
KorvelJsonValue registerRealJson(double value);
/** A nullable text or integer as JSON. */
KorvelJsonValue optionalJson(const std::optional<QString>& text);
KorvelJsonValue optionalJson(const std::optional<qint64>& number);

} // namespace korvel
