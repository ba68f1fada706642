#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * A quantity typed before a code in the selling screen's search field: digits with an optional "." or
 * "," decimal part, "*", then the code ("3*750100", "1,5*PAN").
 */
struct QuantityPrefix
{
    QString quantityText;
    /** Trimmed, never blank. */
    QString code;

    /** The prefix of the trimmed text, or nothing when it has none or the code is blank. */
    static std::optional<QuantityPrefix> parse(const QString& text);
    /** True when the trimmed text is a quantity and "*" with no code yet ("3*"). */
    static bool isWaitingForCode(const QString& text);
};

/** What a prefix quantity means for a product sold by the piece (any unit that is not a bulk unit). */
struct PieceQuantity
{
    /** A whole number from 1 to 9,999; nothing when refused. */
    std::optional<int> quantity;
    /** The Spanish refusal when there is no quantity. */
    QString refusal;
    /** Above 500 the cashier confirms with the mouse before it is added. */
    bool needsMouseConfirmation = false;

    static constexpr int MaximumPieces = 9999;
    static constexpr int MouseConfirmationAbove = 500;

    static PieceQuantity read(const QString& quantityText);
};

} // namespace korvel
