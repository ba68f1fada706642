#include "core/catalog/without_accents.h"

#include <algorithm>

namespace korvel {

QString withoutAccents(const QString& text)
{
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return text;
    // Decomposed, an accented letter is its base letter followed by combining marks.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            kept.append(c);
    }
    return kept.normalized(QString::NormalizationForm_C);
}

} // namespace korvel
