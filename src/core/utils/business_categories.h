#pragma once

#include <QList>
#include <QString>

namespace korvel {

/**
 * The twelve business categories (shown as departments) that every free category name is read as.
 * Keys in their listing order: "produce", "grocery", "beverage", "snack", "dairy", "meat", "bakery",
 * "household", "service", "recharge", "membership", "other".
 */
const QList<QString>& businessCategoryKeys();

/** The Spanish label of a key; a key that is not one of the twelve gets the label of "other" ("General"). */
QString businessCategoryLabel(const QString& key);

/**
 * The comparable form of a category name: lower case, Spanish accents and "ñ" folded to plain letters,
 * every run of other characters than a-z and 0-9 made one blank, trimmed ("Café & Té" gives "cafe te").
 */
QString normalizeBusinessCategoryText(const QString& text);

/**
 * The business category key of a category name, by keywords of its normalised form. Produce names match
 * only as whole names; the other keywords match anywhere, also inside longer words.
 */
QString businessCategoryForCategoryName(const QString& name);

/** The Spanish label of businessCategoryForCategoryName(name). */
QString businessCategoryLabelForCategoryName(const QString& name);

} // namespace korvel
