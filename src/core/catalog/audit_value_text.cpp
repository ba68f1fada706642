/*
 * Turns raw values and reasons from the audit history into text for people. value() chooses the
 * format by the ending or name of the field, and reason() rewrites a mode named inside two known
 * sentences. Whatever fits no rule comes back unchanged.
 */
#include "core/catalog/audit_value_text.h"

#include "korvel_register_shared/money.h"

#include <QHash>

namespace korvel {

namespace {

const QHash<QString, QString>& modeWords()
{
    static const QHash<QString, QString> words {
        {QStringLiteral("individual"), QStringLiteral("Inventario individual")},
        {QStringLiteral("shared"), QStringLiteral("Inventario compartido")},
        {QStringLiteral("detailed"), QStringLiteral("Inventario detallado por variante")},
    };
    return words;
}

/** @p text with the mode between @p before and @p after in words, or nothing when it has not that shape. */
std::optional<QString> withModeInWords(const QString& text, const QString& before, const QString& after)
{
    if (!text.startsWith(before) || !text.endsWith(after) || text.size() < before.size() + after.size())
        return std::nullopt;
    const QString mode = text.mid(before.size(), text.size() - before.size() - after.size());
    // An unknown mode leaves the whole sentence as it was stored.
    if (!modeWords().contains(mode))
        return std::nullopt;
    return before + AuditValueText::inventoryMode(mode) + after;
}

} // namespace

QString AuditValueText::inventoryMode(const QString& mode)
{
    return modeWords().value(mode, mode);
}

QString AuditValueText::value(const QString& fieldName, const QString& value)
{
    bool whole = false;
    // Empty or non-numeric text sets whole to false, so such a value skips both number formats.
    const qint64 number = value.toLongLong(&whole);
    if (whole && fieldName.endsWith(QLatin1StringView("Cents")))
        return Money::format(number);
    // Hundredths of a percent: 1650 becomes "16.50%".
    if (whole && fieldName.endsWith(QLatin1StringView("Bps")))
        return QString::number(double(number) / 100.0, 'f', 2) + QLatin1Char('%');
    if (fieldName == QLatin1StringView("inventoryMode"))
        return inventoryMode(value);
    return value;
}

QString AuditValueText::reason(const QString& reason)
{
    // The family's history names its mode inside these two reasons.
    if (const auto synced = withModeInWords(reason, QStringLiteral("Modo sincronizado hacia "),
                                            QStringLiteral(" en todos los integrantes")))
        return *synced;
    if (const auto pushed = withModeInWords(
            reason, QStringLiteral("Precio familiar propagado hacia todos los integrantes ("), QStringLiteral(")")))
        return *pushed;
    return reason;
}

} // namespace korvel
