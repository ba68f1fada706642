/*
 * Feeds 400 damaged copies of one signed envelope to the decoder and allows two outcomes: a
 * refusal with the untrusted message, or a payload whose canonical bytes equal those that were
 * signed.
 */
#include "core/security/catalog_codec.h"
#include "core/security/catalog_format_error.h"
#include "support/envelope_mutator.h"
#include "support/supplier_catalog_signer.h"

#include <gtest/gtest.h>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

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
            // A mutant may still decode when the damage misses the signed content, for instance in
            // blanks around the header, so acceptance alone is no failure.
            EXPECT_EQ(CatalogCodec::canonicalJson(decoded), signedBytes) << "mutant " << i;
        } catch (const CatalogFormatError& error) {
            ++refused;
            EXPECT_EQ(error.message(), CatalogFormatError::untrustedMessage()) << "mutant " << i;
        }
    }
    // At least 301 of the 400 must be refused; otherwise the mutations would be too mild to prove
    // much.
    EXPECT_GT(refused, 300);
}

} // namespace
