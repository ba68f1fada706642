/*
 * Pins how stored audit data becomes display text. One table passes a field name and its stored
 * value to AuditValueText::value, the other passes whole sentences to AuditValueText::reason, and
 * both compare the result exactly. Text that has no known wording comes back unchanged in both.
 */
#include "core/catalog/audit_value_text.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

struct ValueCase
{
    const char* field;
    const char* stored;
    const char* shown;
};

TEST(AuditValueTextTest, ShowsMoneyPercentsAndModesInWords)
{
    // The field name picks the conversion: 1400 reads $14.00 under a price field but stays 1400
    // under name. Margins are hundredths of a percent, so 2750 becomes 27.50%.
    const ValueCase cases[] = {
        {"suggestedSalePriceCents", "1400", "$14.00"},
        {"salePriceCents", "1600", "$16.00"},
        {"costPriceCents", "12.5", "12.5"}, // not whole cents: as stored
        {"suggestedMarginBps", "2750", "27.50%"},
        {"inventoryMode", "shared", "Inventario compartido"},
        {"inventoryMode", "detailed", "Inventario detallado por variante"},
        {"inventoryMode", "individual", "Inventario individual"},
        {"inventoryMode", "otro", "otro"},
        {"name", "1400", "1400"},
    };
    for (const ValueCase& c : cases)
        EXPECT_EQ(AuditValueText::value(QString::fromUtf8(c.field), QString::fromUtf8(c.stored)),
                  QString::fromUtf8(c.shown))
            << c.field << " " << c.stored;
}

TEST(AuditValueTextTest, NamesTheModeOfTheFamilysReasonsInWords)
{
    // The mode key is replaced inside the sentence, bare or in parentheses, and the words around
    // it stay as they were. An unknown key such as otro is left in place.
    const std::pair<const char*, const char*> cases[] = {
        {"Modo sincronizado hacia shared en todos los integrantes",
         "Modo sincronizado hacia Inventario compartido en todos los integrantes"},
        {"Precio familiar propagado hacia todos los integrantes (detailed)",
         "Precio familiar propagado hacia todos los integrantes (Inventario detallado por variante)"},
        {"Precio familiar propagado hacia todos los integrantes (otro)",
         "Precio familiar propagado hacia todos los integrantes (otro)"},
        {"Familia creada", "Familia creada"},
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(AuditValueText::reason(QString::fromUtf8(stored)), QString::fromUtf8(shown));
}

} // namespace
