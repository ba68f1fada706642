/*
 * Checks and JSON conversions shared by the remote-register actions. The checks read the user, the
 * modules and the client through the context's repositories at the moment of the call, and refuse
 * by throwing. The converters answer a JSON null for a value that is absent or cannot be written.
 */
#include "lan/register_action_context.h"

#include "core/access/permissions.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "repositories/business_profile_repository.h"
#include "repositories/client_repository.h"
#include "repositories/repositories.h"
#include "repositories/user_repository.h"

#include <QLocale>
#include <cmath>

namespace korvel {

void requireRegisterPermission(const RegisterActionContext& context, const QString& key)
{
    const std::optional<User> user = context.repositories.users().getById(context.session.userId);
    if (!user || !Permissions::allows(*user, key))
        throw KorvelLanException(RegisterMessages::noPermission());
}

void requireClientSale(const RegisterActionContext& context, const std::optional<QString>& clientId)
{
    requireRegisterPermission(context, QStringLiteral("clients"));
    if (!context.repositories.businessProfile().isModuleActive(ModuleKey::clients))
        throw KorvelLanException(RegisterMessages::noPermission());
    // A credit sale that names no client also gets this far, so the permission and the module are
    // checked before this return.
    if (!clientId)
        return;
    const std::optional<Client> client = context.repositories.clients().byId(*clientId);
    if (!client || client->archived)
        throw KorvelLanException(QStringLiteral("Selecciona un cliente activo"));
}

QString registerDateTimeText(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

KorvelJsonValue registerDateTimeJson(const std::optional<QDateTime>& at)
{
    return at ? KorvelJsonValue(registerDateTimeText(*at)) : KorvelJsonValue();
}

KorvelJsonValue registerRealJson(double value)
{
    // JSON has no form for NaN or infinity.
    if (!std::isfinite(value))
        return {};
    // The shortest form keeps the fewest digits that read back as the same double: 0.1 goes out as
    // 0.1, without a tail of binary noise.
    return KorvelJsonValue::number(QString::number(value, 'g', QLocale::FloatingPointShortest));
}

KorvelJsonValue optionalJson(const std::optional<QString>& text)
{
    return text ? KorvelJsonValue(*text) : KorvelJsonValue();
}

KorvelJsonValue optionalJson(const std::optional<qint64>& number)
{
    return number ? KorvelJsonValue(*number) : KorvelJsonValue();
}

} // namespace korvel
