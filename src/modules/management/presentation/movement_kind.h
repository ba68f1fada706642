#pragma once

#include "repositories/movement_entry.h"

#include <QColor>
#include <QString>

namespace korvel {

/** What one line of the movements list shows: its kind, label, colour, detail text and amount. */
class MovementKind
{
public:
    enum class Type
    {
        sale,
        cash,
        inventory,
        price,
        other
    };

    Type type = Type::other;
    QString label;
    QColor colour;
    /** The amount is shown with its sign turned (money going out). */
    bool negative = false;

    /** The kind of @p entry's audit row, by the first rule that matches. */
    static MovementKind of(const MovementEntry& entry);

    /** The detail part of the subtitle (price before and after, stock before, change and after, …). */
    QString detail(const MovementEntry& entry) const;
    /** The amount on the right, for sales and cash rows whose new value is whole cents; else empty. */
    QString amount(const MovementEntry& entry) const;

    /** A quantity: whole numbers without decimals, others with up to three ("1.5", "0.125"). */
    static QString quantity(double value);
};

} // namespace korvel
