/*
 * Maps free category names to a fixed set of keys and gives each key its Spanish label. A name is
 * first normalised, then tested against whole produce names, the grocery and beverage words and a
 * rule table, in that order; the first match decides. The tables are constant, and their words
 * must be written in normalised form, because the name alone is folded before comparing.
 */
#include "core/utils/business_categories.h"

#include <array>
#include <utility>

namespace korvel {

namespace {

// "other" must stay last: businessCategoryLabel takes the final entry as its fallback.
constexpr std::array<std::pair<QStringView, QStringView>, 12> categories {{
    {u"produce", u"Verdura/fruta"},
    {u"grocery", u"Abarrotes"},
    {u"beverage", u"Bebidas"},
    {u"snack", u"Botanas"},
    {u"dairy", u"Lácteos"},
    {u"meat", u"Carnes"},
    {u"bakery", u"Panadería"},
    {u"household", u"Hogar/limpieza"},
    {u"service", u"Servicios"},
    {u"recharge", u"Recargas"},
    {u"membership", u"Membresías"},
    {u"other", u"General"},
}};

constexpr std::array<QStringView, 14> produceNames {
    u"verdura", u"verduras",     u"fruta",          u"frutas",    u"hierba",     u"hierbas",  u"chile",
    u"chiles",  u"chiles secos", u"chiles frescos", u"tuberculo", u"tuberculos", u"legumbre", u"legumbres",
};

/** One keyword rule: the key given when the normalised name contains any of the words. */
struct KeywordRule
{
    QStringView key;
    // Slots a rule leaves out are empty views. containsAny skips them, since every text contains
    // the empty string and the rule would match any name.
    std::array<QStringView, 3> words;
};

// Checked in order after the produce names and the beverage rule; the first rule that holds wins.
constexpr std::array<KeywordRule, 8> laterRules {{
    {u"snack", {u"botana", u"sabrita"}},
    {u"dairy", {u"lacteo", u"leche", u"queso"}},
    {u"meat", {u"carne", u"pollo", u"embutido"}},
    {u"bakery", {u"pan"}},
    {u"household", {u"limpieza", u"hogar"}},
    {u"service", {u"servicio"}},
    {u"recharge", {u"recarga"}},
    {u"membership", {u"membres"}},
}};

// Knows lower-case letters only, so the text must be lower-cased first. Letters not listed here
// pass unchanged and later count as separators.
QChar foldAccent(QChar c)
{
    switch (c.unicode()) {
    case u'á':
        return u'a';
    case u'é':
        return u'e';
    case u'í':
        return u'i';
    case u'ó':
        return u'o';
    case u'ú':
    case u'ü':
        return u'u';
    case u'ñ':
        return u'n';
    default:
        return c;
    }
}

bool isPlainLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

bool containsAny(const QString& text, const std::array<QStringView, 3>& words)
{
    for (QStringView word : words) {
        if (!word.isEmpty() && text.contains(word))
            return true;
    }
    return false;
}

bool isBeverage(const QString& text)
{
    // "agua" needs to be the whole text or be followed by a blank, which keeps "aguacate" out
    // while "agua mineral" matches. Likewise "hielo" needs a blank before it unless it stands
    // alone.
    return text.contains(u"bebida") || text.contains(u"refresco") || text == u"agua" || text == u"aguas"
        || text.contains(u"agua ") || text.contains(u" hielo") || text == u"hielo";
}

} // namespace

const QList<QString>& businessCategoryKeys()
{
    // Built once, on the first call; the returned reference stays valid afterwards.
    static const QList<QString> keys = [] {
        QList<QString> result;
        for (const auto& [key, label] : categories)
            result.append(key.toString());
        return result;
    }();
    return keys;
}

QString businessCategoryLabel(const QString& key)
{
    for (const auto& [candidate, label] : categories) {
        if (candidate == key)
            return label.toString();
    }
    return categories.back().second.toString();
}

QString normalizeBusinessCategoryText(const QString& text)
{
    const QString lowered = text.toLower().trimmed();
    QString result;
    result.reserve(lowered.size());
    // Every run of other characters (blanks included) becomes one blank, so runs of white space
    // collapse in the same pass.
    bool pendingBlank = false;
    for (QChar c : lowered) {
        const QChar folded = foldAccent(c);
        if (isPlainLetterOrDigit(folded)) {
            // The blank is written only when another letter or digit follows, so none appears at
            // either end: "¡Hogar / Limpieza!" gives "hogar limpieza".
            if (pendingBlank && !result.isEmpty())
                result += u' ';
            pendingBlank = false;
            result += folded;
        } else {
            pendingBlank = true;
        }
    }
    return result;
}

QString businessCategoryForCategoryName(const QString& name)
{
    const QString text = normalizeBusinessCategoryText(name);
    if (text.isEmpty())
        return QStringLiteral("other");
    for (QStringView produce : produceNames) {
        if (text == produce)
            return QStringLiteral("produce");
    }
    // Order settles names with several keywords: "Abarrotes y bebidas" is "grocery" because this
    // test precedes the beverage one, and "Pan y leche" is "dairy" because that rule precedes
    // "bakery".
    if (text.contains(u"abarrote"))
        return QStringLiteral("grocery");
    if (isBeverage(text))
        return QStringLiteral("beverage");
    for (const KeywordRule& rule : laterRules) {
        if (containsAny(text, rule.words))
            return rule.key.toString();
    }
    return QStringLiteral("other");
}

QString businessCategoryLabelForCategoryName(const QString& name)
{
    return businessCategoryLabel(businessCategoryForCategoryName(name));
}

} // namespace korvel
