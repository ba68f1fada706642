#include "lan/holvano_payload.h"

#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/lan_payload_reader.h"

namespace korvel {

std::vector<KorvelJsonObject> holvanoObjects(const KorvelJsonObject& parent, QStringView key)
{
    const KorvelJsonValue value = parent.value(key);
    std::vector<KorvelJsonObject> objects;
    if (!value.isArray())
        return objects;
    for (const KorvelJsonValue& element : value.toArray()) {
        if (!element.isObject())
            throw KorvelLanException(LanPayloadReader::rejection());
        objects.push_back(element.toObject());
    }
    return objects;
}

QString holvanoSaleName(const KorvelJsonObject& sale, std::size_t index)
{
    const LanPayloadReader reader(sale);
    for (const QStringView key : {u"id", u"folio"}) {
        const QString name = reader.rawText(key).value_or(QString());
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("número %1 del lote").arg(index + 1);
}

QString invalidSupplierPaymentMessage()
{
    return QStringLiteral("Pago a proveedor inválido");
}

std::optional<qint64> supplierPaymentCents(const KorvelJsonObject& movement)
{
    const std::optional<qint64> cents = LanPayloadReader(movement).integer(u"amountCents");
    return cents && *cents >= 1 ? cents : std::nullopt;
}

} // namespace korvel
