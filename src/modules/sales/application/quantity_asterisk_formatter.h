#pragma once

#include <QString>

namespace korvel {

/**
 * The two input filters of the selling screen's search field, in the order they run: every "+" and "-"
 * is dropped (those keys act on the ticket), then an asterisk may only stand right behind a leading
 * quantity of one to four digits ("3*", "12*750100"), so letters or five digits followed by "*" are refused.
 */
class QuantityAsteriskFormatter
{
public:
    /** The text without "+" and "-". */
    static QString dropSigns(const QString& text);
    /** The value the field keeps after an edit from @p oldText to @p newText: the new text or the old one. */
    static QString formatEditUpdate(const QString& oldText, const QString& newText);
    /**
     * Both filters in order; the first not for the characters of a code (@p ofACode: a scanner's, or typed as
     * one run of keys), whose "+" and "-" are no keys of the ticket's.
     */
    static QString filter(const QString& oldText, const QString& newText, bool ofACode = false);
    /** True when the trimmed text is one to four digits and nothing else. */
    static bool isQuantityDigits(const QString& text);
    /**
     * Why "*" cannot follow @p text (any text for which isQuantityDigits is false): a quantity above
     * the limit per line, or text that is no quantity.
     */
    static QString refusal(const QString& text);
};

} // namespace korvel
