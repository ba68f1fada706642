#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * The one reading of a whole count written as text: a number of days, of pieces, of bills, an order. Only an
 * optional sign and ASCII digits: a decimal, a thousands comma, an exponent or digits of another script are
 * no count, and neither is a number too long for 64 bits.
 */
class CountText
{
public:
    /** The count @p text stands for, sign included (callers bound it); nothing for blank or unreadable text. */
    static std::optional<qint64> read(const QString& text);
    /** unreadableMessage() for text that does not read; empty for blank text and for a count that reads. */
    static QString refusal(const QString& text);
    /** The refusal of text that is no whole number ("2.5", "1,000", "abc"). */
    static QString unreadableMessage();
};

} // namespace korvel
