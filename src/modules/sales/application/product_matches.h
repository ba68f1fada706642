#pragma once

#include "database/tables/products_table.h"

#include <QSet>
#include <QString>
#include <vector>

namespace korvel {

class Repositories;

/** One row of the selling screen's search results: the product and every text its row shows. */
struct ProductMatch
{
    Product product;
    /** ProductDisplayName::displayName. */
    QString title;
    /** "Interno " and the internal code, then the codes label ("Códigos a / b / c +2", "Sin código"). */
    QString details;
    /** "· stock 3", "· I.C. 2.00 kg"; empty when no stock is shown. */
    QString stock;
    /** The stock shown is zero or less. */
    bool stockWarning = false;
    /** Money::format of the sale price. */
    QString price;
};

/**
 * The selling screen's search, read whole on the database worker: the active matches of a text, best
 * first, at most MaximumRows, with their codes and stock read in one statement each for all of them
 * and every text of their rows made, so that an answer costs the window's thread only the rows in view
 * however many products the text matches.
 */
class ProductMatches
{
public:
    static constexpr int MaximumRows = 50;

    /** The matches of the trimmed, non-blank @p text; @p inventoryShown adds the stock texts. */
    static std::vector<ProductMatch> read(Repositories& r, const QString& text, bool inventoryShown);
    /** The tables read() reads for @p text, for watching. */
    static QSet<QString> tables(const QString& text);
    /** "Sin código", or "Códigos " and the first three of @p codes joined by " / ", then " +n" for the rest. */
    static QString codesLabel(const QStringList& codes);
};

} // namespace korvel
