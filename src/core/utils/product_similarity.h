#pragma once

#include <QString>
#include <optional>

namespace korvel {

/** The parts of a product that describe the article, as duplicate detection reads them. */
struct ProductSimilarityParts
{
    QString name;
    std::optional<QString> brand;
    std::optional<QString> variant;
    std::optional<double> presentationValue;
    std::optional<QString> presentationUnit;
};

/**
 * The text that stands for a product when looking for duplicates: brand, name, variant, the
 * presentation value as decimal text (600 gives "600.0") and the unit, each kept only when it is not
 * blank, joined by one blank. The kept parts are not trimmed. The catalogue import compares these texts
 * for equality, so the form must stay exactly this.
 */
QString productSimilarityText(const ProductSimilarityParts& parts);

/**
 * How alike two product texts are, from 0 to 1, symmetric: 1 when their normalised forms are equal,
 * otherwise the best of word-set Jaccard, 0.88 times word overlap, their mean and 0.9 times the bigram
 * similarity of the normalised texts. Words are those of at least two characters and single digits.
 */
double productSimilarityScore(const QString& a, const QString& b);

/**
 * The words that narrow the candidates of a similarity search before scoring: the text lower-cased
 * (accents kept, so they split words), other characters than a-z and 0-9 as blanks, the first two words
 * longer than two characters. Empty when there is none: then every product is a candidate.
 */
QStringList productSimilarityPrefilterWords(const QString& text);

} // namespace korvel
