#pragma once

#include <QString>
#include <ostream>
#include <vector>

namespace korvel::test {

/** Quantity text that a screen's field refuses, and what the screen says under the field. */
struct RefusedQuantityText
{
    const char* name;
    QString typed;
    QString refusal;

    friend void PrintTo(const RefusedQuantityText& row, std::ostream* out) { *out << row.name; }
};

/**
 * The texts every quantity field refuses with the one reader's words (a thousands comma, letters), and a
 * quantity below zero, which the field refuses as @p belowZero.
 */
inline std::vector<RefusedQuantityText> refusedQuantityTexts(const QString& belowZero)
{
    using namespace Qt::StringLiterals;
    return {
        {"ThousandsComma", u"2,500"_s, u"Escribe 2500 (sin coma de miles) o 2.500 (con punto decimal)."_s},
        {"Letters", u"abc"_s, u"Escribe la cantidad solo con números y punto decimal, sin comas de miles (ej. 2.5)."_s},
        {"BelowZero", u"-1"_s, belowZero}};
}

} // namespace korvel::test
