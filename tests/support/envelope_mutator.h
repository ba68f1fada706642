/*
 * Produces an endless series of altered copies of one envelope for tests of the code that reads
 * them. Each call of next() picks one of five kinds of change: two work on the envelope's text,
 * and three unwrap the body, alter it and wrap it again.
 */
#pragma once

#include "core/security/catalog_codec.h"
#include "core/security/korvel_envelope.h"

#include <QString>
#include <random>

namespace korvel::test {

/** Damaged copies of one valid envelope, each kind of damage a supplier file or a forger could bring. */
class EnvelopeMutator
{
public:
    // The seed fixes the sequence, so a failing copy can be produced again.
    EnvelopeMutator(QString envelope, unsigned seed)
        : _envelope(std::move(envelope))
        , _random(seed)
    { }

    QString next()
    {
        switch (pick(5)) {
        case 0:
            // The length kept is at most one less than the full one, so something is always cut
            // off.
            return _envelope.left(pick(static_cast<int>(_envelope.size())));
        case 1:
            return flipBase64Character();
        case 2:
            return reencoded([this](QByteArray& body) {
                // The mask lies between 1 and 127 and is never zero, so the chosen byte always
                // changes.
                body[pick(static_cast<int>(body.size()))] ^= static_cast<char>(1 + pick(127));
            });
        case 3:
            return reencoded([this](QByteArray& body) {
                // Inserts 64 to 263 opening brackets, which would nest a parser that deep.
                body.insert(pick(static_cast<int>(body.size())), QByteArray(64 + pick(200), '['));
            });
        default:
            return reencoded([this](QByteArray& body) {
                const qsizetype at = body.indexOf("\"priceCents\":");
                // The searched text is 13 characters long, so the 1 to 40 nines go right before
                // the number: with three of them, 1250 becomes 9991250.
                body.insert(at + 13, QByteArray(1 + pick(40), '9'));
            });
        }
    }

private:
    // Gives 0 to bound - 1. The check comes first because the distribution needs a range that is
    // not empty.
    int pick(int bound) { return bound <= 0 ? 0 : std::uniform_int_distribution<int>(0, bound - 1)(_random); }

    QString flipBase64Character()
    {
        static const QString alphabet
            = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
        QString mutant = _envelope;
        // The first five characters are left as they are.
        const int at = 5 + pick(static_cast<int>(mutant.size()) - 5);
        mutant[at] = alphabet.at(pick(static_cast<int>(alphabet.size())));
        return mutant;
    }

    template <typename Change> QString reencoded(Change change)
    {
        QByteArray body = KorvelEnvelope::unwrap(_envelope, u"KVX1");
        change(body);
        return KorvelEnvelope::wrap(body, CatalogCodec::tag());
    }

    QString _envelope;
    std::mt19937 _random;
};

} // namespace korvel::test
