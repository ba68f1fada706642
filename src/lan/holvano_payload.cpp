/*
 * Reads the loosely typed parts of a contingency batch: its lists of objects, the names used in
 * refusals and the amounts of supplier payments. The helpers keep no state. A missing member gives
 * an empty or fallback result, while a list element of the wrong kind throws, which ends the
 * request.
 */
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
    // One bad element fails the whole list; the objects gathered before it are not returned.
    for (const KorvelJsonValue& element : value.toArray()) {
        if (!element.isObject())
            throw KorvelLanException(LanPayloadReader::rejection());
        objects.push_back(element.toObject());
    }
    return objects;
}

namespace {

/** The first of @p keys that @p object sends as a text or number that is not blank, else its place in the batch. */
QString batchEntryName(const KorvelJsonObject& object, std::initializer_list<QStringView> keys, std::size_t index)
{
    const LanPayloadReader reader(object);
    for (const QStringView key : keys) {
        const QString name = reader.rawText(key).value_or(QString()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    // The index counts from 0, so index 0 gives "número 1 del lote".
    return QStringLiteral("número %1 del lote").arg(index + 1);
}

} // namespace

QString holvanoSaleName(const KorvelJsonObject& sale, std::size_t index)
{
    return batchEntryName(sale, {u"id", u"folio"}, index);
}

QString holvanoTicketName(const KorvelJsonObject& ticket, std::size_t index)
{
    return batchEntryName(ticket, {u"name", u"ticketNumber"}, index);
}

QString invalidSupplierPaymentMessage()
{
    return QStringLiteral("Pago a proveedor inválido");
}

std::optional<qint64> supplierPaymentCents(const KorvelJsonObject& movement)
{
    const std::optional<qint64> cents = LanPayloadReader(movement).integer(u"amountCents");
    // An amount of 250 comes back as 250, while 0 and -40 give nothing.
    return cents && *cents >= 1 ? cents : std::nullopt;
}

} // namespace korvel
