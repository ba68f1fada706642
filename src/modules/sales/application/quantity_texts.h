#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * The texts that show a quantity of a product on the selling screen and in its dialogs. Units are
 * compared trimmed and lower-cased.
 */
class QuantityTexts
{
public:
    /** The label of a quantity field: "Kilogramos vendidos", "Cantidad vendida en litros", ... */
    static QString fieldLabel(const QString& unit);
    /** Kilograms with two decimals when whole, else three, and " kg"; other units rounded to a whole number. */
    static QString stockLabel(const QString& unit, double quantity);
    /** The preview of an amount's worth: the stock label for kilograms, else three decimals and the unit. */
    static QString preview(const QString& unit, double quantity);
    /**
     * The quantity of a ticket line: the stock label for kilograms, else the number (whole, or with three
     * decimals) followed by the trimmed unit when it is known and not blank.
     */
    static QString ticketQuantity(const std::optional<QString>& unit, double quantity);
};

} // namespace korvel
