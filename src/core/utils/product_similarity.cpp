/*
 * Builds comparable texts for products, scores how alike two texts are and picks search words to
 * narrow candidates. Scoring normalises both texts, then combines word sets with character pairs,
 * so reordered words and small spelling differences can both still score. The functions are
 * independent of each other and keep no state.
 */
#include "core/utils/product_similarity.h"

#include "core/catalog/decimal_text.h"
#include "core/utils/business_categories.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace korvel {

namespace {

bool isPlainLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

void appendPart(QStringList& parts, const std::optional<QString>& part)
{
    if (part && !part->trimmed().isEmpty())
        parts.append(*part);
}

/** Words of at least two characters, and single digits, of a normalised text. */
QSet<QString> tokenSet(const QString& normalized)
{
    QSet<QString> tokens;
    for (const QString& word : normalized.split(u' ', Qt::SkipEmptyParts)) {
        if (word.size() >= 2 || word.front().isDigit())
            tokens.insert(word);
    }
    return tokens;
}

/** Dice coefficient over the two-character substrings, each bigram of b matching at most once. */
double bigramSimilarity(const QString& a, const QString& b)
{
    // A text under two characters has no bigrams; leaving here also keeps the divisor above zero
    // and the reserve size from going negative.
    if (a.size() < 2 || b.size() < 2)
        return 0.0;
    std::vector<QStringView> unused;
    unused.reserve(b.size() - 1);
    for (qsizetype i = 0; i + 1 < b.size(); ++i)
        unused.push_back(QStringView(b).mid(i, 2));
    // "leche" and "lecho" share le, ec and ch out of four bigrams each: 2 * 3 / (4 + 4) = 0.75.
    int matches = 0;
    for (qsizetype i = 0; i + 1 < a.size(); ++i) {
        const QStringView bigram = QStringView(a).mid(i, 2);
        const auto found = std::find(unused.begin(), unused.end(), bigram);
        if (found != unused.end()) {
            ++matches;
            unused.erase(found);
        }
    }
    return 2.0 * matches / double((a.size() - 1) + (b.size() - 1));
}

} // namespace

QString productSimilarityText(const ProductSimilarityParts& parts)
{
    QStringList kept;
    appendPart(kept, parts.brand);
    appendPart(kept, parts.name);
    appendPart(kept, parts.variant);
    if (parts.presentationValue)
        kept.append(decimalText(*parts.presentationValue));
    appendPart(kept, parts.presentationUnit);
    return kept.join(u' ');
}

double productSimilarityScore(const QString& a, const QString& b)
{
    const QString left = normalizeBusinessCategoryText(a);
    const QString right = normalizeBusinessCategoryText(b);
    if (left.isEmpty() || right.isEmpty())
        return 0.0;
    if (left == right)
        return 1.0;
    const QSet<QString> leftTokens = tokenSet(left);
    const QSet<QString> rightTokens = tokenSet(right);
    // Texts made only of single letters have no tokens, so they score 0 unless they were equal
    // above.
    if (leftTokens.isEmpty() || rightTokens.isEmpty())
        return 0.0;
    // intersect and unite change the set they are called on, hence the copies.
    const double common = double(QSet<QString>(leftTokens).intersect(rightTokens).size());
    const double either = double(QSet<QString>(leftTokens).unite(rightTokens).size());
    const double smaller = double(std::min(leftTokens.size(), rightTokens.size()));
    const double jaccard = either > 0 ? common / either : 0.0;
    const double overlap = smaller > 0 ? common / smaller : 0.0;
    // For "coca cola 600" and "coca cola", two of three words are shared: Jaccard 0.67, overlap 1
    // giving 0.88, mean 0.83, bigrams 0.9 * 0.8 = 0.72. The result is 0.88, so a text whose words
    // all occur in the other scores at least that.
    const double best = std::max({jaccard, 0.88 * overlap, 0.5 * jaccard + 0.5 * overlap,
                                  0.9 * bigramSimilarity(left, right)});
    return std::clamp(best, 0.0, 1.0);
}

QStringList productSimilarityPrefilterWords(const QString& text)
{
    QStringList words;
    QString current;
    const auto flush = [&] {
        // Short pieces are dropped without using up one of the two places: "Jamón serrano" gives
        // "jam" and "serrano", as the lone "n" is skipped.
        if (current.size() > 2 && words.size() < 2)
            words.append(current);
        current.clear();
    };
    for (QChar c : text.toLower()) {
        if (isPlainLetterOrDigit(c))
            current += c;
        else
            flush();
    }
    // The last word has no separator after it, so it is flushed here.
    flush();
    return words;
}

} // namespace korvel
