/*
 * Classifies a product's unit text by looking it up, trimmed and lower-cased, in two fixed word
 * sets: " KG " is bulk and takes grams, "Litro" is bulk only, "pieza" is neither.
 */
#include "korvel_register_shared/bulk_unit.h"

#include <QSet>

namespace korvel {

namespace {

QString unitWord(const QString& unit)
{
    return unit.trimmed().toLower();
}

const QSet<QString>& kilogramWords()
{
    static const QSet<QString> words {QStringLiteral("kg"), QStringLiteral("kilo"), QStringLiteral("kilos"),
                                      QStringLiteral("kilogramo"), QStringLiteral("kilogramos")};
    return words;
}

const QSet<QString>& bulkWords()
{
    // Built from kilogramWords(), so every unit that takes gram input is also a bulk unit; a new
    // kilogram word belongs there.
    static const QSet<QString> words
        = kilogramWords() + QSet<QString> {QStringLiteral("g"),      QStringLiteral("gr"),     QStringLiteral("gramo"),
                                           QStringLiteral("gramos"), QStringLiteral("l"),      QStringLiteral("lt"),
                                           QStringLiteral("litro"),  QStringLiteral("litros"), QStringLiteral("m"),
                                           QStringLiteral("metro"),  QStringLiteral("metros")};
    return words;
}

} // namespace

bool isBulkUnit(const QString& unit)
{
    return bulkWords().contains(unitWord(unit));
}

bool usesGramInput(const QString& unit)
{
    return kilogramWords().contains(unitWord(unit));
}

} // namespace korvel
