#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace korvel {

/** One product of the built-in fruit, vegetable, chile and herb list. */
struct CatalogProduct
{
    /** Stable key: group prefix ("fru_", "ver_", "hie_", "chi_") and the name in lower-case ASCII. */
    QString key;
    /** The main code, three to five upper-case letters. */
    QString code;
    QStringList extraCodes;
    QString name;
    std::optional<QString> variant;
    /** The full name used for matching and as an alias. */
    QString searchName;
    /** The ticket name. */
    QString shortName;
    QStringList aliases;
    /** The category name the product goes into. */
    QString category;
    /** "kg", "pieza" or "manojo". */
    QString unit;
};

/** The 59 built-in produce products in their fixed order. */
const std::vector<CatalogProduct>& produceCatalog();

} // namespace korvel
