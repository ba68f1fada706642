/*
 * Holds the built-in produce list as a constant table of C strings and serves it as CatalogProduct
 * values. The first call to produceCatalog converts the rows in table order through toProduct,
 * which decodes the UTF-8 texts, splits the ";" lists and turns an empty variant into no value;
 * later calls return the same vector. A new row needs its nine texts in the order of the Entry
 * fields, with "" where it has none.
 */
#include "core/catalog/produce_catalog.h"

namespace korvel {

namespace {

// Pointers to literals let the table be constexpr, which QString members would not. The rows fill
// the fields by position and all have the same type, so swapping two fields still compiles but
// mixes up the data of every row.
struct Entry
{
    // Differs in every row. The prefix does not settle the category: ver_papa goes into
    // "Tubérculos", and chi_ covers both fresh and dried chiles.
    const char* key;
    // No code repeats in the table, extra codes included; PAPAY and CHGUJ have a fifth letter that
    // keeps them apart from PAPA and CHGU. A code may hold a letter outside ASCII, as PIÑA does,
    // so it is decoded as UTF-8 like the names.
    const char* code;
    // Goes through the same ";" split as the aliases, so a row could list several; "" gives an
    // empty list.
    const char* extraCode;
    const char* name;
    // "" means no variant. Rows such as the chiles share one name, so the name alone does not
    // identify a product.
    const char* variant;
    // Written out in full because joining name and variant can give another spelling: "Chile" and
    // "De Árbol" stand beside "Chile de Árbol".
    const char* searchName;
    /** Aliases separated by ";". */
    const char* aliases;
    const char* category;
    const char* unit;
};

// The search name doubles as the ticket name in every entry.
constexpr Entry entries[] = {
    {"fru_manzana_roja", "MARO", "", "Manzana", "Roja", "Manzana Roja", "", "Frutas", "kg"},
    {"fru_manzana_verde", "MAVE", "", "Manzana", "Verde", "Manzana Verde", "", "Frutas", "kg"},
    {"fru_manzana_gala", "MAGA", "", "Manzana", "Gala", "Manzana Gala", "", "Frutas", "kg"},
    {"fru_platano", "PLAT", "", "Plátano", "", "Plátano", "Banana", "Frutas", "kg"},
    {"fru_naranja", "NARA", "", "Naranja", "", "Naranja", "", "Frutas", "kg"},
    {"fru_mandarina", "MAND", "", "Mandarina", "", "Mandarina", "", "Frutas", "kg"},
    {"fru_limon_colima", "LICO", "", "Limón", "Colima", "Limón Colima", "", "Frutas", "kg"},
    {"fru_limon_persa", "LIPE", "", "Limón", "Persa", "Limón Persa", "", "Frutas", "kg"},
    {"fru_lima", "LIMA", "", "Lima", "", "Lima", "", "Frutas", "kg"},
    {"fru_toronja", "TORO", "", "Toronja", "", "Toronja", "", "Frutas", "kg"},
    {"fru_mango", "MANG", "", "Mango", "", "Mango", "", "Frutas", "kg"},
    {"fru_papaya", "PAPAY", "", "Papaya", "", "Papaya", "", "Frutas", "kg"},
    {"fru_pina", "PIÑA", "", "Piña", "", "Piña", "", "Frutas", "pieza"},
    {"fru_sandia", "SAND", "", "Sandía", "", "Sandía", "", "Frutas", "kg"},
    {"fru_melon", "MELO", "", "Melón", "", "Melón", "", "Frutas", "kg"},
    {"fru_pera", "PERA", "", "Pera", "", "Pera", "", "Frutas", "kg"},
    {"fru_uva_verde", "UVVE", "", "Uva", "Verde", "Uva Verde", "", "Frutas", "kg"},
    {"fru_uva_roja", "UVRO", "", "Uva", "Roja", "Uva Roja", "", "Frutas", "kg"},
    {"fru_fresa", "FRES", "", "Fresa", "", "Fresa", "", "Frutas", "kg"},
    {"fru_durazno", "DURA", "", "Durazno", "", "Durazno", "", "Frutas", "kg"},
    {"fru_guayaba", "GUAY", "", "Guayaba", "", "Guayaba", "", "Frutas", "kg"},
    {"ver_jitomate", "JITO", "", "Jitomate", "", "Jitomate", "Tomate rojo", "Verduras", "kg"},
    {"ver_tomate_verde", "TOVE", "", "Tomate", "Verde", "Tomate Verde", "Tomatillo", "Verduras", "kg"},
    {"ver_cebolla_blanca", "CEBL", "", "Cebolla", "Blanca", "Cebolla Blanca", "", "Verduras", "kg"},
    {"ver_cebolla_morada", "CEMO", "", "Cebolla", "Morada", "Cebolla Morada", "", "Verduras", "kg"},
    {"ver_papa", "PAPA", "", "Papa", "", "Papa", "", "Tubérculos", "kg"},
    {"ver_papa_cambray", "PACA", "", "Papa", "Cambray", "Papa Cambray", "", "Tubérculos", "kg"},
    {"ver_zanahoria", "ZANA", "", "Zanahoria", "", "Zanahoria", "", "Verduras", "kg"},
    {"ver_pepino", "PEPI", "", "Pepino", "", "Pepino", "", "Verduras", "kg"},
    {"ver_calabacita", "CALA", "", "Calabacita", "", "Calabacita", "", "Verduras", "kg"},
    {"ver_chayote", "CHAY", "", "Chayote", "", "Chayote", "", "Verduras", "kg"},
    {"ver_lechuga_romana", "LERO", "", "Lechuga", "Romana", "Lechuga Romana", "", "Verduras", "pieza"},
    {"ver_repollo", "REPO", "", "Repollo", "", "Repollo", "Col", "Verduras", "kg"},
    {"ver_brocoli", "BROC", "", "Brócoli", "", "Brócoli", "", "Verduras", "kg"},
    {"ver_coliflor", "COLI", "", "Coliflor", "", "Coliflor", "", "Verduras", "pieza"},
    {"ver_apio", "APIO", "", "Apio", "", "Apio", "", "Verduras", "pieza"},
    {"ver_betabel", "BETA", "", "Betabel", "", "Betabel", "", "Verduras", "kg"},
    {"ver_rabano", "RABA", "", "Rábano", "", "Rábano", "", "Verduras", "manojo"},
    {"ver_jicama", "JICA", "", "Jícama", "", "Jícama", "", "Verduras", "kg"},
    {"ver_nopal", "NOPA", "", "Nopal", "", "Nopal", "", "Verduras", "kg"},
    {"ver_elote", "ELOT", "", "Elote", "", "Elote", "", "Verduras", "pieza"},
    {"ver_ajo", "AJO", "", "Ajo", "", "Ajo", "", "Verduras", "kg"},
    {"chi_chile_serrano", "CHSE", "CHVE", "Chile", "Serrano", "Chile Serrano", "Chile Verde;Verde;Serrano",
     "Chiles frescos", "kg"},
    {"chi_chile_jalapeno", "CHJA", "", "Chile", "Jalapeño", "Chile Jalapeño", "Cuaresmeño;Chile Cuaresmeño",
     "Chiles frescos", "kg"},
    {"chi_chile_poblano", "CHPO", "", "Chile", "Poblano", "Chile Poblano", "", "Chiles frescos", "kg"},
    {"chi_chile_habanero", "CHHA", "", "Chile", "Habanero", "Chile Habanero", "", "Chiles frescos", "kg"},
    {"chi_chile_guero", "CHGU", "", "Chile", "Güero", "Chile Güero", "", "Chiles frescos", "kg"},
    {"chi_chile_arbol", "CHAR", "CHCO", "Chile", "De Árbol", "Chile de Árbol", "Chile Cola de Rata;Cola de Rata",
     "Chiles secos", "kg"},
    {"chi_chile_guajillo", "CHGUJ", "", "Chile", "Guajillo", "Chile Guajillo", "", "Chiles secos", "kg"},
    {"chi_chile_ancho", "CHAN", "", "Chile", "Ancho", "Chile Ancho", "", "Chiles secos", "kg"},
    {"chi_chile_pasilla", "CHPA", "", "Chile", "Pasilla", "Chile Pasilla", "", "Chiles secos", "kg"},
    {"chi_chile_morita", "CHMO", "", "Chile", "Morita", "Chile Morita", "", "Chiles secos", "kg"},
    {"hie_cilantro", "CILA", "", "Cilantro", "", "Cilantro", "", "Hierbas", "manojo"},
    {"hie_perejil", "PERE", "", "Perejil", "", "Perejil", "", "Hierbas", "manojo"},
    {"hie_epazote", "EPAZ", "", "Epazote", "", "Epazote", "", "Hierbas", "manojo"},
    {"hie_hierbabuena", "HIER", "", "Hierbabuena", "", "Hierbabuena", "", "Hierbas", "manojo"},
    {"hie_menta", "MENT", "", "Menta", "", "Menta", "", "Hierbas", "manojo"},
    {"hie_espinaca", "ESPI", "", "Espinaca", "", "Espinaca", "", "Hierbas", "manojo"},
    {"hie_acelga", "ACEL", "", "Acelga", "", "Acelga", "", "Hierbas", "manojo"},
};

QStringList splitList(const char* text)
{
    // Skipping empty parts makes "" an empty list instead of a list with one empty text. "Chile
    // Verde;Verde;Serrano" gives three entries; blanks around a ";" would stay in them, as nothing
    // is trimmed.
    return QString::fromUtf8(text).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

CatalogProduct toProduct(const Entry& entry)
{
    const QString variant = QString::fromUtf8(entry.variant);
    const QString searchName = QString::fromUtf8(entry.searchName);
    // Designated initializers must follow the order in which CatalogProduct declares its members,
    // so moving a member there means moving it here.
    return {.key = QString::fromUtf8(entry.key),
            .code = QString::fromUtf8(entry.code),
            .extraCodes = splitList(entry.extraCode),
            .name = QString::fromUtf8(entry.name),
            .variant = variant.isEmpty() ? std::nullopt : std::optional(variant),
            .searchName = searchName,
            .shortName = searchName,
            .aliases = splitList(entry.aliases),
            .category = QString::fromUtf8(entry.category),
            .unit = QString::fromUtf8(entry.unit)};
}

} // namespace

// The reference stays valid until the program's statics are destroyed, so callers need no copy of
// the list.
const std::vector<CatalogProduct>& produceCatalog()
{
    // A function-local static is built once, on the first call, even when several threads make
    // that call together. The lambda lets the vector be filled and still be const afterwards.
    static const std::vector<CatalogProduct> catalog = [] {
        std::vector<CatalogProduct> products;
        for (const Entry& entry : entries)
            products.push_back(toProduct(entry));
        return products;
    }();
    return catalog;
}

} // namespace korvel
