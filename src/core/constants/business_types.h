#pragma once

#include "core/constants/module_set.h"

#include <QList>
#include <QString>
#include <optional>

namespace korvel {

/** The kind of business. Stored in the business profile by its declared name (businessGiroName). */
enum class BusinessGiro
{
    groceryStore,
    hardwareStore,
    stationeryStore,
    pharmacy,
    autoPartsStore,
    clothingStore,
    electronicsStore,
    gym,
    veterinaryClinic,
    other,
    tortilleria,
    bakery,
    butcherShop,
    cafe,
    fruteria,
    otherQuickSale,
};

/** The working profile a kind of business belongs to; never stored, it follows from the kind. */
enum class BusinessProfileMode
{
    comercio,
    ventaRapida,
};

/** Every kind in declared order. */
const QList<BusinessGiro>& allBusinessGiros();

/** The stored name of a kind: its declared name, such as "groceryStore". */
QString businessGiroName(BusinessGiro giro);

/**
 * The kind stored as text: the value whose declared name equals it exactly, else the quick-sale kind for
 * the older stored text "ventaRapida", else BusinessGiro::other (also for no text).
 */
BusinessGiro businessGiroFromStored(const std::optional<QString>& stored);

/** The Spanish label of a kind; both "other" kinds read "Otro negocio" and are told apart by their profile. */
QString businessGiroLabel(BusinessGiro giro);

/** comercio for groceryStore to other, ventaRapida for tortilleria to otherQuickSale. */
BusinessProfileMode businessProfileModeOf(BusinessGiro giro);

/** The Spanish label of a profile. */
QString businessProfileModeLabel(BusinessProfileMode mode);

/** The modules that onboarding preselects for a kind, in their recommended order (possibly none). */
ModuleSet recommendedModules(BusinessGiro giro);

} // namespace korvel
