#include "korvel_core_sql/sql_value.h"
#include "korvel_core_sql/value.h"

#include <gtest/gtest.h>

using namespace korvel;

// Values that used to bind as something else: a narrow literal as the boolean 1, a price with cents
// truncated to whole units. Both are refused when the program is compiled.
static_assert(!std::is_constructible_v<SqlValue, const char*>);
static_assert(!std::is_convertible_v<const char (&)[4], SqlValue>);
static_assert(!std::is_constructible_v<Value<qint64>, double>);
static_assert(!std::is_constructible_v<Value<qint64>, float>);
static_assert(!std::is_constructible_v<Value<int>, const double&>);

// What stays allowed.
static_assert(std::is_convertible_v<const char16_t*, SqlValue>);
static_assert(std::is_convertible_v<bool, SqlValue>);
static_assert(std::is_constructible_v<Value<qint64>, int>);
static_assert(std::is_constructible_v<Value<double>, int>);
static_assert(std::is_constructible_v<Value<double>, double>);

TEST(BindingTest, TextAndIntegersBindAsWhatTheyAre)
{
    const SqlArgs args {u"Pan", 1999, true};
    EXPECT_TRUE(args[0].isText());
    EXPECT_EQ(args[0].toText(), QStringLiteral("Pan"));
    EXPECT_EQ(args[1].toInteger(), 1999);
    EXPECT_EQ(args[2].toInteger(), 1);
    EXPECT_EQ(Value<qint64>(1999).value(), 1999);
}
