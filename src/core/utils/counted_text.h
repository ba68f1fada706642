#pragma once

#include <QString>

namespace korvel {

/**
 * Counts written as Spanish reads them: "1 lote", "3 lotes", "0 productos". Spanish takes the singular
 * for exactly one (and minus one) and the plural for every other count, zero included.
 */
class CountedText
{
public:
    /** @p singular for a count of 1 or -1, @p plural otherwise. */
    static QString choose(qint64 count, const QString& singular, const QString& plural);
    /** The count, a space and the word that fits it. */
    static QString of(qint64 count, const QString& singular, const QString& plural);
    /**
     * A quantity already written as @p quantityText, a space and its unit: a spelled-out unit takes the
     * plural unless the quantity is exactly one ("1 pieza", "20 piezas", "2.5 metros"), an abbreviation
     * or a unit of several words stays as it is ("2 kg", "4 pz"). An empty unit gives the quantity alone.
     */
    static QString quantityWithUnit(const QString& quantityText, double quantity, const QString& unit);
};

} // namespace korvel
