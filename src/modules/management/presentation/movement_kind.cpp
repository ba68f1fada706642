/*
 * Turns one audit-log entry into the parts of a movements list line. MovementKind::of() picks
 * type, label, colour and sign from the entity type, field, reason and stock change; detail() and
 * amount() are then called on that result with the same entry. Values arrive as optional text, so
 * two small parsers give nothing for unreadable input and the callers fall back to the reason or
 * to an empty amount. detail() picks its sentence by comparing the stored label, so a label
 * reworded in stockKind() has to be reworded there too.
 */
#include "modules/management/presentation/movement_kind.h"

#include "core/utils/counted_text.h"
#include "korvel_register_shared/money.h"

#include <cmath>
#include <optional>

namespace korvel {

namespace {

const QColor green(0x39, 0xE7, 0x5F);
const QColor orange(0xFF, 0x8A, 0x00);
const QColor purple(0xB0, 0x26, 0xFF);
const QColor blue(0x16, 0x8B, 0xFF);
const QColor pink(0xFF, 0x3D, 0x8B);
const QColor dimWhite(255, 255, 255, 138);

std::optional<double> decimal(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Accepts whole cents: "1250" gives 1250, while "12.50" or blank text gives nothing.
std::optional<qint64> cents(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

MovementKind kind(MovementKind::Type type, const QString& label, const QColor& colour, bool negative = false)
{
    return MovementKind {type, label, colour, negative};
}

// The first match wins, so the order matters: cancellations, returns and audits are named by their
// reason whatever the sign of the change, while the receipt and sale labels also depend on its
// direction.
MovementKind stockKind(const QString& reason, double delta)
{
    using Type = MovementKind::Type;
    if (reason.startsWith(u"Cancelación de venta "))
        return kind(Type::inventory, QStringLiteral("Producto devuelto por cancelación"), pink);
    if (reason.startsWith(u"Devolución venta "))
        return kind(Type::inventory, QStringLiteral("Devolución de producto"), orange);
    if (reason.startsWith(u"Auditoria Korvel Inventario"))
        return kind(Type::inventory, QStringLiteral("Inventario (Korvel Inventario)"), orange);
    if (delta > 0 && reason.startsWith(u"Entrada de inventario"))
        return kind(Type::inventory,
                    reason.contains(u"Korvel Inventario") ? QStringLiteral("Entrada de inventario (Korvel Inventario)")
                                                          : QStringLiteral("Entrada de inventario"),
                    blue);
    // Below this point stock has fallen, so a reason starting with "Venta " counts as a sale with
    // a delta of -2 but as an adjustment with +2. A zero delta also stops here.
    if (delta >= 0)
        return kind(Type::inventory, QStringLiteral("Ajuste de inventario"), orange);
    if (reason.startsWith(u"Venta "))
        return kind(Type::inventory, QStringLiteral("Salida por venta"), green);
    return kind(Type::inventory, QStringLiteral("Ajuste de inventario"), orange);
}

// True for reasons that would only repeat the label. The first two must match in full, so "Entrada
// de inventario: donación" is still shown, while any text after ": proveedor" is dropped with it.
bool plainReason(const QString& reason)
{
    return reason == u"Entrada de inventario" || reason == u"Ajuste de inventario"
        || reason.startsWith(u"Entrada de inventario: proveedor") || reason.startsWith(u"Auditoria Korvel Inventario");
}

QString joined(const QStringList& parts)
{
    // Empty parts are skipped so that a missing reason leaves no stray separator.
    QStringList present;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            present << part;
    }
    return present.join(QStringLiteral(" · "));
}

} // namespace

MovementKind MovementKind::of(const MovementEntry& entry)
{
    const AuditLog& log = entry.log;
    const QString reason = log.reason.value_or(QString());
    if (log.entityType == u"sale")
        return kind(Type::sale, QStringLiteral("Venta"), green);
    if (log.entityType == u"cash_movement") {
        if (entry.cashMovementType == u"cash_out")
            return kind(Type::cash, QStringLiteral("Salida de dinero"), orange, true);
        if (entry.cashMovementType == u"cash_in")
            return kind(Type::cash, QStringLiteral("Entrada de dinero"), green);
        // Any other cash type gets the neutral label, and its amount keeps the stored sign.
        return kind(Type::cash, QStringLiteral("Movimiento de dinero"), purple);
    }
    if (log.entityType == u"shift_change")
        return kind(Type::other, QStringLiteral("Cambio de turno"), blue);
    if (log.entityType == u"product_stock" || log.entityType == u"family_stock") {
        const auto before = decimal(log.oldValue);
        const auto after = decimal(log.newValue);
        // When either value cannot be read the change counts as 0, which stockKind() treats as not
        // negative, so such a row never becomes a sale.
        return stockKind(reason, before && after ? *after - *before : 0.0);
    }
    if (log.entityType == u"product") {
        // The field is tested before the reason, so a price row stays a price change even if its
        // reason is "Producto creado".
        if (log.fieldName == u"salePriceCents" || log.fieldName == u"costPriceCents")
            return kind(Type::price, QStringLiteral("Cambio de precio"), green);
        if (reason == u"Producto creado")
            return kind(Type::other, QStringLiteral("Alta de producto"), blue);
        return kind(Type::other, QStringLiteral("Cambio de producto"), dimWhite);
    }
    return kind(Type::other, QStringLiteral("Movimiento"), dimWhite);
}

QString MovementKind::detail(const MovementEntry& entry) const
{
    const AuditLog& log = entry.log;
    const QString reason = log.reason.value_or(QString());
    if (type == Type::price) {
        const auto before = cents(log.oldValue);
        const auto after = cents(log.newValue);
        if (before && after)
            return Money::format(*before) + QStringLiteral(" → ") + Money::format(*after);
        return reason.isEmpty() ? QStringLiteral("Cambio de precio") : reason;
    }
    if (type != Type::inventory)
        return reason;
    const auto before = decimal(log.oldValue);
    const auto after = decimal(log.newValue);
    if (!before || !after)
        return reason;
    // Rows without a product name are counted in "pz"; a named product without a unit gets an
    // empty one.
    const QString unit = entry.productName ? entry.productUnit.value_or(QString()) : QStringLiteral("pz");
    const double delta = *after - *before;
    // quantity() writes the minus itself, so just the plus is added: 2 to 5 gives "+3", 5 to 2
    // gives "-3".
    const QString change = delta >= 0 ? QStringLiteral("+") + quantity(delta) : quantity(delta);
    QString text;
    const auto withUnit = [&unit](double value) { return CountedText::quantityWithUnit(quantity(value), value, unit); };
    if (label.startsWith(u"Entrada de inventario"))
        text = QStringLiteral("había ") + withUnit(*before) + QStringLiteral(" · entrada ") + change
            + QStringLiteral(" · total ") + withUnit(*after);
    else if (label.startsWith(u"Inventario (Korvel Inventario)") || label == u"Ajuste de inventario")
        text = withUnit(*before) + QStringLiteral(" · ajuste ") + change + QStringLiteral(" · quedan ")
            + withUnit(*after);
    else
        return joined({reason, quantity(*before) + QStringLiteral(" → ") + quantity(*after)});
    return plainReason(reason) ? text : reason + QStringLiteral(" · ") + text;
}

QString MovementKind::amount(const MovementEntry& entry) const
{
    if (type != Type::sale && type != Type::cash)
        return {};
    const auto value = cents(entry.log.newValue);
    if (!value)
        return {};
    // A stored 5000 on a "cash_out" row is formatted as -5000 cents.
    return Money::format(negative ? -*value : *value);
}

QString MovementKind::quantity(double value)
{
    if (value == std::round(value))
        return QString::number(static_cast<qint64>(std::round(value)));
    // Trailing zeros go first, then a bare point: 1.5 passes through "1.500", and 9.9999 through
    // "10.000" and "10." to "10". The point stops the loop before it reaches the zeros of the
    // whole part.
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    // A tiny negative such as -0.0004 is cut down to "-0", which is shown as "0".
    return text == u"-0" ? QStringLiteral("0") : text;
}

} // namespace korvel
