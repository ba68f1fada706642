/*
 * Builds a comparison key by lower-casing a text, replacing seven composed Spanish letters
 * throughout, one pass over the string per letter, and trimming the ends last.
 */
#include "core/catalog/catalog_search_text.h"

namespace korvel {

QString normalizeCatalogSearchText(const QString& text)
{
    // Lower-casing first also folds the upper-case accented letters.
    QString folded = text.toLower();
    static const struct
    {
        char16_t from;
        char16_t to;
    } replacements[]
        = {{u'á', u'a'}, {u'é', u'e'}, {u'í', u'i'}, {u'ó', u'o'}, {u'ú', u'u'}, {u'ü', u'u'}, {u'ñ', u'n'}};
    for (const auto& replacement : replacements)
        folded.replace(QChar(replacement.from), QChar(replacement.to));
    return folded.trimmed();
}

} // namespace korvel
