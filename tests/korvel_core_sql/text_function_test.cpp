/*
 * Defines C++ functions on an in-memory connection and calls them from SQL, checking how arguments
 * and results cross over, that a second definition replaces the first, and that a thrown exception
 * surfaces as SqlException.
 */
#include "korvel_core_sql/sql_connection.h"
#include "korvel_core_sql/sql_error.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace korvel;

namespace {

TEST(TextFunctionTest, IsCalledOnTheTextOfEachValueAndLeavesNullAlone)
{
    const std::unique_ptr<SqlConnection> db = SqlConnection::open(QStringLiteral(":memory:"));
    EXPECT_FALSE(db->definesTextFunction(QStringLiteral("shout")));
    db->defineTextFunction(QStringLiteral("shout"), [](const QString& text) -> QString { return text.toUpper() + u'!'; });
    EXPECT_TRUE(db->definesTextFunction(QStringLiteral("shout")));

    // The integer 12 arrives as the text "12" and gives "12!". A null result for NULL shows the
    // lambda was bypassed, since even an empty text would have come back as "!".
    const std::vector<SqlValue> row
        = db->rows(QStringLiteral("SELECT shout('azúcar'), shout(NULL), shout(12), shout(?)"), {u"ñ"}).front();
    EXPECT_EQ(row[0].toText(), QStringLiteral("AZÚCAR!"));
    EXPECT_TRUE(row[1].isNull());
    EXPECT_EQ(row[2].toText(), QStringLiteral("12!"));
    EXPECT_EQ(row[3].toText(), QStringLiteral("Ñ!"));

    // Were the first definition still in use, 'a' would give "A!".
    db->defineTextFunction(QStringLiteral("shout"), [](const QString& text) { return text; });
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT shout('a')"))->toText(), QStringLiteral("a")) << "replaced";
}

TEST(TextFunctionTest, AThrowingFunctionFailsItsStatement)
{
    const std::unique_ptr<SqlConnection> db = SqlConnection::open(QStringLiteral(":memory:"));
    db->defineTextFunction(QStringLiteral("broken"),
                           [](const QString&) -> QString { throw std::runtime_error("sin memoria"); });
    // Stays empty if nothing is thrown, so the final check fails then too.
    QString message;
    try {
        db->scalar(QStringLiteral("SELECT broken('x')"));
    } catch (const SqlException& error) {
        message = error.message();
    }
    EXPECT_TRUE(message.contains(QStringLiteral("sin memoria"))) << message.toStdString();
}

} // namespace
