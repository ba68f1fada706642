#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * The number under the quantity and percent readers: an optional sign, then ASCII digits with one optional decimal
 * point or comma ("2", "2.5", "2,5", ",5", "3."), read whatever the process locale. An exponent, a currency sign, a
 * second separator, letters or digits of another script are no such number; what a comma means beyond that (a
 * thousands comma or a decimal one) is each reader's own call.
 */
class PlainDecimal
{
public:
    /** The finite number the trimmed @p text stands for, a comma read as a decimal point; nothing otherwise. */
    static std::optional<double> read(const QString& text);
};

} // namespace korvel
