// Replay checks keep each key until its own expiry, however the keys arrived.
#include "korvel_lan_bridge/expiring_keys.h"
#include "support/case_name.h"

#include <gtest/gtest.h>
#include <vector>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

struct Held
{
    const char* key;
    qint64 expiresAtMs;
};

struct ExpiryCase
{
    const char* name;
    std::vector<Held> inserted;
    qint64 nowMs;
    std::vector<const char*> kept;
    std::vector<const char*> dropped;
};

class ExpiryOrder : public ::testing::TestWithParam<ExpiryCase>
{ };

TEST_P(ExpiryOrder, DropsExactlyTheKeysExpiredBeforeNow)
{
    const ExpiryCase& row = GetParam();
    ExpiringKeys keys;
    for (const Held& held : row.inserted)
        keys.insert(QString::fromLatin1(held.key), held.expiresAtMs);
    keys.dropExpiredBefore(row.nowMs);
    for (const char* key : row.kept)
        EXPECT_TRUE(keys.contains(QString::fromLatin1(key))) << key << " was dropped";
    for (const char* key : row.dropped)
        EXPECT_FALSE(keys.contains(QString::fromLatin1(key))) << key << " was kept";
    EXPECT_EQ(keys.size(), static_cast<qsizetype>(row.kept.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ExpiryOrder,
    ::testing::Values(
        ExpiryCase {"nothingExpired", {{"a", 100}, {"b", 200}}, 50, {"a", "b"}, {}},
        ExpiryCase {"expiringNowIsKept", {{"a", 100}, {"b", 99}}, 100, {"a"}, {"b"}},
        // A signature's expiry follows the sender's timestamp: a key that came later may expire first.
        ExpiryCase {"laterKeyExpiringFirst", {{"early", 300}, {"late", 150}, {"last", 400}}, 200, {"early", "last"},
                    {"late"}},
        ExpiryCase {"sameExpiryBothDropped", {{"a", 100}, {"b", 100}, {"c", 101}}, 101, {"c"}, {"a", "b"}},
        // Held again, a key keeps only its new time: its old one neither drops it nor keeps it.
        ExpiryCase {"heldAgainLater", {{"a", 100}, {"a", 300}}, 200, {"a"}, {}},
        ExpiryCase {"heldAgainEarlier", {{"a", 300}, {"a", 100}}, 200, {}, {"a"}},
        ExpiryCase {"allExpired", {{"a", 100}, {"b", 150}}, 1000, {}, {"a", "b"}}),
    test::CaseName());

} // namespace
