#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * The one reading of a percent written as text: a margin, a discount. A person writes it with a decimal
 * point or a decimal comma, and a comma is always a decimal one here: nobody groups thousands in a percent,
 * so "99,999" is 99.999 %. Only ASCII digits count: an exponent ("1e1"), a percent sign, letters or digits of
 * another script are no percent.
 */
class PercentText
{
public:
    /** The percent @p text stands for, sign included (callers bound it); nothing for blank or unreadable text. */
    static std::optional<double> read(const QString& text);
    /** unreadableMessage() for text that does not read; empty for blank text and for a percent that reads. */
    static QString refusal(const QString& text);
    /** The refusal of text that is no percent ("abc", "1e1", "30%"). */
    static QString unreadableMessage();
};

} // namespace korvel
