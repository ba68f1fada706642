#include "core/security/catalog_codec.h"
#include "core/security/catalog_format_error.h"
#include "core/security/korvel_envelope.h"
#include "korvel_crypto/base64.h"
#include "support/supplier_catalog_signer.h"

#include <gtest/gtest.h>
#include <random>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

/** Damaged copies of one valid envelope, each kind of damage a supplier file or a forger could bring. */
class EnvelopeMutator
{
public:
    EnvelopeMutator(QString envelope, unsigned seed)
        : _envelope(std::move(envelope))
        , _random(seed)
    { }

    QString next()
    {
        switch (pick(5)) {
        case 0:
            return _envelope.left(pick(static_cast<int>(_envelope.size())));
        case 1:
            return flipBase64Character();
        case 2:
            return reencoded([this](QByteArray& body) {
                body[pick(static_cast<int>(body.size()))] ^= static_cast<char>(1 + pick(127));
            });
        case 3:
            return reencoded([this](QByteArray& body) {
                body.insert(pick(static_cast<int>(body.size())), QByteArray(64 + pick(200), '['));
            });
        default:
            return reencoded([this](QByteArray& body) {
                const qsizetype at = body.indexOf("\"priceCents\":");
                body.insert(at + 13, QByteArray(1 + pick(40), '9'));
            });
        }
    }

private:
    int pick(int bound) { return bound <= 0 ? 0 : std::uniform_int_distribution<int>(0, bound - 1)(_random); }

    QString flipBase64Character()
    {
        static const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="_s;
        QString mutant = _envelope;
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

TEST(SupplierCatalogueFuzz, DamagedEnvelopesNeverVerifyUnlessTheSignedContentIsIntact)
{
    const SupplierCatalogSigner signer;
    const KorvelCatalogPayload original = signer.payload(
        {catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2350), catalogItem(u"d-2"_s, u"7502"_s, u"Frijol ñ"_s, 3190)});
    const QByteArray signedBytes = CatalogCodec::canonicalJson(original);
    EnvelopeMutator mutator(signer.envelope(original), 20251215);
    int refused = 0;
    for (int i = 0; i < 400; ++i) {
        const QString mutant = mutator.next();
        try {
            const KorvelCatalogPayload decoded = CatalogCodec::decode(mutant);
            EXPECT_EQ(CatalogCodec::canonicalJson(decoded), signedBytes) << "mutant " << i;
        } catch (const CatalogFormatError& error) {
            ++refused;
            EXPECT_EQ(error.message(), CatalogFormatError::untrustedMessage()) << "mutant " << i;
        }
    }
    EXPECT_GT(refused, 300);
}

} // namespace
