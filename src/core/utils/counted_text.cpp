/*
 * Joins counts and quantities with the Spanish word form that fits them, working on the given
 * texts alone and keeping no state.
 */
#include "core/utils/counted_text.h"

namespace korvel {

QString CountedText::choose(qint64 count, const QString& singular, const QString& plural)
{
    return count == 1 || count == -1 ? singular : plural;
}

QString CountedText::of(qint64 count, const QString& singular, const QString& plural)
{
    return QString::number(count) + QLatin1Char(' ') + choose(count, singular, plural);
}

QString CountedText::quantityWithUnit(const QString& quantityText, double quantity, const QString& unit)
{
    const QString trimmed = unit.trimmed();
    if (trimmed.isEmpty())
        return quantityText;
    // Abbreviations (kg, ml, pz), words already in the plural and units of several words stay as written.
    const bool spelledOut
        = trimmed.size() > 3 && !trimmed.endsWith(u'.') && !trimmed.endsWith(u's') && !trimmed.contains(u' ');
    if (!spelledOut || quantity == 1.0 || quantity == -1.0)
        return quantityText + QLatin1Char(' ') + trimmed;
    const QChar last = trimmed.back().toLower();
    // Units ending in a listed vowel take "s", the others "es": "caja" becomes "cajas" and
    // "costal" becomes "costales". Words ending in "s" never get this far.
    const bool vowel = QStringLiteral("aeiouáéó").contains(last);
    return quantityText + QLatin1Char(' ') + trimmed + (vowel ? QStringLiteral("s") : QStringLiteral("es"));
}

} // namespace korvel
