/*
 * Checks that the first public key seen for a supplier's installation is the one kept, until every
 * pin is dropped. Pins are held as JSON text under a single preference key, so the test looks at
 * both the lookups and the stored text.
 */
#include "korvel_register_shared/preferences.h"
#include "services/supplier_catalog_key_pins.h"
#include "support/supplier_catalog_signer.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

TEST(SupplierCatalogKeyPins, TheFirstKeyOfAnInstallationStaysUntilAllPinsAreForgotten)
{
    TempFolder folder;
    Preferences preferences(folder.filePath(u"preferencias.ini"_s));
    SupplierCatalogKeyPins pins(preferences);
    // Fixed seeds give the same two keys on each run, which lets the expected text be built from
    // them.
    const SupplierCatalogSigner first(QByteArray(32, '\1'));
    const SupplierCatalogSigner second(QByteArray(32, '\2'));
    const QDateTime appliedAt(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC);
    pins.pinIfNew(first.payload({}, u"inst-\"norte\""_s), appliedAt);
    // Same installation, other key, one day later: neither the key nor the date of the first pin
    // may change. The quotes in the id also test the JSON escaping.
    pins.pinIfNew(second.payload({}, u"inst-\"norte\""_s), appliedAt.addDays(1));
    pins.pinIfNew(second.payload({}, u"inst-sur"_s, u"Sur"_s), appliedAt);

    EXPECT_EQ(pins.pinnedKey(u"inst-\"norte\""_s), first.publicKeyBase64());
    EXPECT_EQ(pins.pinnedKey(u"inst-sur"_s), second.publicKeyBase64());
    EXPECT_EQ(pins.pinnedKey(u"inst-este"_s), std::nullopt);
    // A second Preferences on the same file shows that the pins reached the disk.
    EXPECT_EQ(Preferences(preferences.filePath()).stringValue(PreferenceKey::SupplierCatalogKeys),
              u"{\"inst-\\\"norte\\\"\":{\"publicKey\":\""_s + first.publicKeyBase64()
                  + u"\",\"businessName\":\"Distribuidora Norte\",\"firstAppliedAt\":\"2025-03-04T10:00:00.000Z\"},"
                    "\"inst-sur\":{\"publicKey\":\""_s
                  + second.publicKeyBase64()
                  + u"\",\"businessName\":\"Sur\",\"firstAppliedAt\":\"2025-03-04T10:00:00.000Z\"}}"_s);

    pins.forgetAll();
    EXPECT_TRUE(pins.pinnedKeys().isEmpty());
    pins.pinIfNew(second.payload({}, u"inst-\"norte\""_s), appliedAt);
    EXPECT_EQ(pins.pinnedKey(u"inst-\"norte\""_s), second.publicKeyBase64());

    // Text that is not JSON reads as no pins instead of raising an error.
    preferences.setString(PreferenceKey::SupplierCatalogKeys, u"{no es json"_s);
    EXPECT_TRUE(pins.pinnedKeys().isEmpty());
}

} // namespace
